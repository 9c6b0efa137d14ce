// PageMetrics: the measurement of a loaded page in CSS pixels; 0 means the page gave no value.
#pragma once

namespace zarvi::capture {

struct PageMetrics {
  double pw = 0;  // the document element's scroll width
  double ph = 0;  // the larger of the body's and the document element's scroll height
  double vh = 0;  // the window's inner height

  friend bool operator==(const PageMetrics&, const PageMetrics&) = default;
};

}  // namespace zarvi::capture
