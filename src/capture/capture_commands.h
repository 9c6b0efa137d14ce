// The entries of the page commands `capture_page` (a PNG stretch) and `capture_page_pdf` (a
// one-page PDF), shared by the main window's dispatcher and both job dispatchers: each reads
// `spec` and answers an argument error at once, or prepares the profile folder, runs the capture
// on the runtime's blocking pool and answers its record or its message.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::capture {

void run_capture_page_command(shell::App& app, shell::Invocation& call);
void run_capture_page_pdf_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::capture
