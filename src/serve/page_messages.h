// The text messages between the page and the server: each starts with one
// letter that says what it is. These are the only spellings of the
// letters in the server; the page names them once too (`fromPage` and
// `toPage` in page/terminal.js), and a test checks the two agree.
#pragma once

namespace serve::page_message {

// From the page.
constexpr char keys = 'k';       // keys typed, as terminal input
constexpr char sync = 's';       // asks for `synced` once all output so far is sent
constexpr char size = 'r';       // "<cols>x<rows>", the size the page shows
constexpr char more_time = 't';  // the learner asks for the idle limit to start again

// To the page.
constexpr char synced = 's';    // the output asked about has been sent
constexpr char printout = 'p';  // "<size>", the printout has grown to this many bytes
constexpr char notice = 'n';    // a text to show beside the terminal
constexpr char ended = 'x';     // why the session is over; the socket closes next
constexpr char idle = 'w';      // "<seconds>": the session ends this soon without a key
constexpr char event = 'e';     // "<kind>;<json>": one of the program's events the page shows

struct Kind {
  const char* name;
  char letter;
};
inline constexpr Kind from_page[] = {{"keys", keys}, {"sync", sync}, {"size", size}, {"moreTime", more_time}};
inline constexpr Kind to_page[] = {{"synced", synced}, {"printout", printout}, {"notice", notice},
                                   {"ended", ended},   {"idle", idle},         {"event", event}};

}  // namespace serve::page_message
