// The application's handling of errors that escape an event handler: the
// message is shown in a box titled with the program's name and the window
// goes on working.
#pragma once

#include <functional>

namespace dbcs {

enum class ErrorReport {
  Now,         // a modal box before the handler's caller goes on
  AfterEvent,  // once the current event is over (paint and drop handlers)
};

// Runs Handler; an exception that escapes it is reported and swallowed.
void RunGuarded(const std::function<void()>& Handler, ErrorReport When = ErrorReport::Now);

}  // namespace dbcs
