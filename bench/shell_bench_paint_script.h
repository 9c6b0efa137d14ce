// The script both first-paint contenders run at document start: once the page's content is laid
// out, two animation frames later (the first one has been painted), it posts to "zarviPaint".
#pragma once

namespace zarvi::bench {

inline constexpr const char* kPaintReporter = R"JS((function () {
  function report() {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        window.webkit.messageHandlers.zarviPaint.postMessage(performance.now());
      });
    });
  }
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", report, { once: true });
  } else {
    report();
  }
})();
)JS";

}  // namespace zarvi::bench
