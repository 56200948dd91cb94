// The server's own pages: sign-in, refusals and the printable chart.
#pragma once

#include <string>
#include <vector>

namespace serve {

std::string html_escaped(const std::string& text);

// A whole page of the server's: its title, the body, and a script of the
// server's own (empty: none).
std::string html_page(const std::string& title, const std::string& body, const std::string& script = "");

// The sign-in form, with a message above it (empty: none), the name
// typed before, and the case set a link named (empty: none).
std::string sign_in_page(const std::string& message, const std::string& name, bool ask_class_code,
                         const std::string& case_set = "");

// After the sign-in, when several case sets are served: the learner
// chooses one (the first is chosen unless another is), and the form signs
// in again with it. `code` and `resume` are the class code and the resume
// code the learner typed.
std::string case_set_page(const std::string& name, const std::string& code, const std::vector<std::string>& sets,
                          const std::string& message = "", const std::string& resume = "");

// A new learner's resume code, shown once, with the button that starts.
std::string resume_code_page(const std::string& name, const std::string& shown_code);

// A page with one message and a link onwards.
std::string message_page(const std::string& title, const std::string& message);

// The printout as a page to print: one sheet per form feed.
std::string printable_page(const std::string& printout);

}  // namespace serve
