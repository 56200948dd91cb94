#include "serve/web_pages.h"

namespace serve {

std::string html_page(const std::string& title, const std::string& body, const std::string& script) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
      html_escaped(title) + "</title><link rel=\"stylesheet\" href=\"/assets/page.css\">";
  if (!script.empty()) html += "<script src=\"" + script + "\" defer></script>";
  return html + "</head><body class=\"plain\">" + body + "</body></html>\n";
}

std::string html_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string sign_in_page(const std::string& message, const std::string& name, bool ask_class_code,
                         const std::string& case_set) {
  std::string body = "<main class=\"box\"><h1>wardround</h1><p>Clinical cases to play in your browser.</p>";
  if (!message.empty()) body += "<p class=\"refusal\" id=\"message\">" + html_escaped(message) + "</p>";
  body +=
      "<form method=\"post\" action=\"/signin\">"
      "<label>Your name <input name=\"name\" id=\"name\" maxlength=\"40\" required autofocus value=\"" +
      html_escaped(name) + "\"></label>";
  if (ask_class_code) body += "<label>Class code <input name=\"code\" id=\"code\" type=\"password\"></label>";
  body +=
      "<label>Resume code <span class=\"hint\">(if you have played here before)</span> <input name=\"resume\" "
      "id=\"resume\" maxlength=\"20\" autocomplete=\"off\" spellcheck=\"false\" autocapitalize=\"characters\"></label>";
  if (!case_set.empty()) body += "<input type=\"hidden\" name=\"set\" value=\"" + html_escaped(case_set) + "\">";
  body += "<button type=\"submit\" id=\"start\">Start</button></form></main>";
  return html_page("wardround: sign in", body);
}

std::string resume_code_page(const std::string& name, const std::string& shown_code) {
  return html_page(
      "wardround: your resume code",
      "<main class=\"box\"><h1>Your resume code</h1><p>Welcome, " + html_escaped(name) +
          ". This is your resume code:</p><p class=\"code\" id=\"resume-code\">" + html_escaped(shown_code) +
          "</p><p>Write it down now: it is shown only this once. This browser remembers it for 12 hours, or until you "
          "sign out. "
          "To go on as yourself on another computer, or after signing out, type it with your name. Nobody can "
          "go on as you, or see your charts, without it.</p>"
          "<p><a href=\"/\" id=\"start\">I have noted it: start</a></p></main>");
}

std::string case_set_page(const std::string& name, const std::string& code, const std::vector<std::string>& sets,
                          const std::string& message, const std::string& resume) {
  std::string body = "<main class=\"box\"><h1>Choose your cases</h1>";
  if (!message.empty()) body += "<p class=\"refusal\" id=\"message\">" + html_escaped(message) + "</p>";
  body += "<form method=\"post\" action=\"/signin\"><input type=\"hidden\" name=\"name\" value=\"" +
          html_escaped(name) + "\">";
  if (!code.empty()) body += "<input type=\"hidden\" name=\"code\" value=\"" + html_escaped(code) + "\">";
  if (!resume.empty()) body += "<input type=\"hidden\" name=\"resume\" value=\"" + html_escaped(resume) + "\">";
  // Radio buttons: one Tab reaches the group, the arrow keys choose, Enter starts.
  body += "<fieldset><legend>Case sets, " + html_escaped(name) + "</legend>";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::string set = html_escaped(sets[i]);
    body += "<label><input type=\"radio\" name=\"set\" id=\"set-" + set + "\" value=\"" + set + "\"" +
            (i == 0 ? " checked autofocus" : "") + "> " + set + "</label>";
  }
  body += "</fieldset><button type=\"submit\" id=\"start\">Start</button></form></main>";
  return html_page("wardround: choose your cases", body);
}

std::string message_page(const std::string& title, const std::string& message) {
  return html_page("wardround: " + title, "<main class=\"box\"><h1>" + html_escaped(title) + "</h1><p id=\"message\">" +
                                              html_escaped(message) +
                                              "</p><p><a href=\"/\">Back to the start</a></p></main>");
}

std::string printable_page(const std::string& printout) {
  std::string body =
      "<div class=\"noprint\"><button id=\"print\">Print</button> "
      "<a href=\"/printout\" download=\"PRINTOUT.TXT\">Download PRINTOUT.TXT</a></div>";
  std::string sheet;
  auto add_sheet = [&] {
    // Focusable: on a narrow screen the sheet scrolls sideways by keys too.
    body += "<pre class=\"sheet\" tabindex=\"0\">" + html_escaped(sheet) + "</pre>";
    sheet.clear();
  };
  for (const char c : printout) {
    if (c == '\f')
      add_sheet();
    else if (c != '\r')
      sheet += c;
  }
  if (sheet.find_first_not_of("\n ") != std::string::npos) add_sheet();
  return html_page("wardround: chart", "<div class=\"printout\">" + body + "</div>", "/assets/print.js");
}

}  // namespace serve
