#include "serve/teacher_pages.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "records/class_report.h"
#include "records/percent_encoding.h"
#include "records/time_text.h"
#include "serve/class_page_key.h"
#include "serve/svg_charts.h"
#include "serve/web_pages.h"

namespace serve {

namespace {

std::string number(const std::optional<int>& value) { return value ? std::to_string(*value) : ""; }

std::string part_name(int case_no, int part_no) { return std::to_string(case_no) + "-" + std::to_string(part_no); }

// A part's page, of its own set: sets may number their cases alike.
std::string set_field(const std::string& set) { return set.empty() ? "" : "&amp;set=" + url_encoded(set); }

std::string part_link(const std::string& set, int case_no, int part_no, const std::string& text) {
  return "<a href=\"/teacher/part?case=" + std::to_string(case_no) + "&amp;part=" + std::to_string(part_no) +
         set_field(set) + "\">" + html_escaped(text) + "</a>";
}

using Names = std::map<std::string, std::string>;

// A name from outside, isolated so that its direction cannot reorder the
// text around it.
std::string given_name_html(const std::string& name) { return "<bdi>" + html_escaped(name) + "</bdi>"; }

// A learner as the teacher knows them: the name their platform or school's
// accounts gave them, with the record name (two learners may be given one
// name); else the record name.
std::string learner_shown(const std::string& learner, const Names& names) {
  const auto given = names.find(learner);
  if (given == names.end() || given->second.empty()) return html_escaped(learner);
  return given_name_html(given->second) + " <span class=\"record-name\">(" + html_escaped(learner) + ")</span>";
}

// The name alone, for a label.
std::string learner_label(const std::string& learner, const Names& names) {
  const auto given = names.find(learner);
  return html_escaped(given == names.end() || given->second.empty() ? learner : given->second);
}

std::string learner_link(const std::string& name, const Names& names = {}) {
  return "<a href=\"/teacher/learner?name=" + url_encoded(name) + "\">" + learner_shown(name, names) + "</a>";
}

// The page's light background under the whole document, however long, and
// no margin of the sign-in box showing the dark one above it.
constexpr const char* light_page_style =
    "<style>html{background:#f4f4f0}body.plain{height:auto;min-height:100%;overflow:auto}</style>";

// A record's UTC time as the teacher reads it: in the server's own time
// zone (the school's), with the zone named, and the exact time kept in the
// markup. A time that cannot be read is shown as it is.
std::string local_time(const std::string& utc) {
  const auto seconds = records::utc_time_of(utc);
  if (!seconds) return html_escaped(utc);
  const std::time_t when = static_cast<std::time_t>(*seconds);
  std::tm tm{};
  char text[64];
  if (!localtime_r(&when, &tm) || !std::strftime(text, sizeof text, "%a %e %b %Y, %H:%M %Z", &tm))
    return html_escaped(utc);
  return "<time datetime=\"" + html_escaped(utc) + "\">" + html_escaped(text) + "</time>";
}

// The advice a learner read in one attempt: each entry, the time of day and
// how far into the part, so a teacher sees where they hesitated.
std::string advice_list(const records::Play& play) {
  if (play.end.advice.empty()) return "<p class=\"advice\">No advice read.</p>";
  const auto started = records::utc_time_of(play.start.started_at);
  std::string list = "<h3>Advice read (F1)</h3><ol class=\"advice\">";
  for (const auto& read : play.end.advice) {
    list += "<li>";
    const auto at = records::utc_time_of(read.shown_at);
    std::tm tm{};
    char text[16];
    const std::time_t when = at ? static_cast<std::time_t>(*at) : 0;
    if (at && localtime_r(&when, &tm) && std::strftime(text, sizeof text, "%H:%M:%S", &tm))
      list += "<time datetime=\"" + html_escaped(read.shown_at) + "\">" + text + "</time>";
    else
      list += html_escaped(read.shown_at);
    if (at && started && *at >= *started) {
      const auto seconds = *at - *started;
      list += " (" + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s in)";
    }
    list += ": " + html_escaped(read.text) + "</li>";
  }
  return list + "</ol>";
}

// A live page changes as the class plays, without reloading (its script
// follows the class's event stream and reads the page again); without
// script, its Refresh link reads it again.
std::string teacher_page(const std::string& title, const std::string& body, bool live = false) {
  const std::string refresh = live ? "<p class=\"refresh\"><a id=\"refresh\" href=\"\">Refresh</a> "
                                     "<span id=\"live-status\" role=\"status\"></span></p>"
                                   : "";
  return html_page("wardround: " + title,
                   std::string(light_page_style) +
                       "<main class=\"teacher\"><nav><a href=\"/teacher\">Class</a> "
                       "<form method=\"post\" action=\"/teacher/signout\"><button>Sign out</button></form></nav>" +
                       refresh + body + "</main>",
                   live ? "/assets/live.js" : "");
}

// A learner playing now: their name, where they are, and a link to watch
// their screen.
std::string playing_entry(const std::string& name, const std::map<std::string, std::string>& where,
                          const Names& names) {
  std::string entry = "<li>" + learner_link(name, names);
  if (const auto found = where.find(name); found != where.end())
    entry += " <span class=\"where\">" + html_escaped(found->second) + "</span>";
  return entry + " <a class=\"watch\" href=\"/teacher/watch?name=" + url_encoded(name) + "\" aria-label=\"Watch " +
         learner_label(name, names) + "'s screen\">Watch</a></li>";
}

}  // namespace

std::string url_encoded(const std::string& text) { return records::percent_encoded(text); }

std::string teacher_sign_in_page(const std::string& message) {
  std::string body = std::string(light_page_style) + "<main class=\"box\"><h1>wardround: the teacher's view</h1>";
  if (!message.empty()) body += "<p class=\"refusal\" id=\"message\">" + html_escaped(message) + "</p>";
  body +=
      "<form method=\"post\" action=\"/teacher/signin\"><label>Teacher's password "
      "<input name=\"password\" id=\"password\" type=\"password\" required autofocus></label>"
      "<button type=\"submit\" id=\"signin\">Sign in</button></form></main>";
  return html_page("wardround: teacher", body);
}

std::string class_page(const std::vector<records::Play>& plays, const std::vector<std::string>& playing,
                       const DateRange& range, const SetChoice& sets, const std::map<std::string, std::string>& where) {
  ClassView view;
  view.rows = records::class_table(plays);
  view.total_rows = static_cast<std::int64_t>(view.rows.size());
  std::map<std::tuple<std::string, int, int>, std::string> parts;
  for (const auto& row : view.rows) parts[{row.case_set, row.case_no, row.part_no}] = row.title;
  for (const auto& [part, title] : parts)
    view.parts.push_back({std::get<0>(part), std::get<1>(part), std::get<2>(part), title});
  view.range = range;
  view.sets = sets;
  view.where = where;
  return class_page(view, playing);
}

std::string class_page(const ClassView& view, const std::vector<std::string>& playing) {
  const DateRange& range = view.range;
  const SetChoice& sets = view.sets;
  const auto& where = view.where;
  const bool several_sets = sets.names.size() > 1;
  std::string body = "<h1>The class</h1>";
  if (several_sets) {
    // One set at a time, or all: the records name the set each part is from.
    const auto link = [&](const std::string& set, const std::string& text) {
      return "<a href=\"/teacher" + (set.empty() ? std::string() : "?set=" + url_encoded(set)) + "\"" +
             (set == sets.shown ? " aria-current=\"page\"" : "") + ">" + html_escaped(text) + "</a>";
    };
    body += "<nav id=\"sets\" aria-label=\"Case sets\">Case sets: " + link("", "all");
    for (const auto& set : sets.names) body += " | " + link(set, set);
    body += "</nav>";
  }
  body += "<form id=\"dates\" method=\"get\" action=\"/teacher\">" +
          (sets.shown.empty() ? std::string()
                              : "<input type=\"hidden\" name=\"set\" value=\"" + html_escaped(sets.shown) + "\">") +
          "<label>Parts started from "
          "<input type=\"date\" name=\"from\" value=\"" +
          html_escaped(range.from) + "\"></label> <label>to <input type=\"date\" name=\"to\" value=\"" +
          html_escaped(range.to) + "\"></label> ";
  if (!view.groups.empty()) {
    body += "<label>Group <select name=\"group\" id=\"group\"><option value=\"\">Everyone</option>";
    for (const auto& group : view.groups)
      body += "<option" + std::string(group == view.group ? " selected" : "") + ">" + html_escaped(group) + "</option>";
    body += "</select></label> ";
  }
  body += "<button>Show</button></form><h2>Playing now</h2>";
  if (playing.empty() && view.elsewhere.empty()) {
    body += "<p id=\"live\" data-live>Nobody is playing.</p>";
  } else {
    body += "<ul id=\"live\" data-live>";
    for (const auto& name : playing) body += playing_entry(name, where, view.names);
    // Their screens are on their own server: no link to watch them here.
    for (const auto& other : view.elsewhere)
      body += "<li>" + learner_link(other.learner, view.names) + " <span class=\"server\">on server " +
              html_escaped(other.server) + "</span></li>";
    body += "</ul>";
  }
  body +=
      // A wide table scrolls by itself on a narrow screen, by keys too.
      "<h2>Every learner on every part</h2><div class=\"wide\" tabindex=\"0\" role=\"region\" "
      "aria-label=\"Every learner on every part\"><table id=\"class\" data-live><thead><tr><th>Learner</th>" +
      std::string(several_sets ? "<th>Case set</th>" : "") +
      "<th>Part</th><th>Attempts</th><th>Best</th><th>Last</th><th>Rating</th></tr></thead><tbody>";
  for (const auto& row : view.rows)
    body += "<tr><td>" + learner_link(row.learner, view.names) + "</td>" +
            (several_sets ? "<td>" + html_escaped(row.case_set) + "</td>" : std::string()) + "<td>" +
            part_link(row.case_set, row.case_no, row.part_no, row.title) + "</td><td>" + std::to_string(row.attempts) +
            "</td><td>" + number(row.best) + "</td><td>" + number(row.last) + "</td><td>" +
            html_escaped(row.last_rating) + "</td></tr>";
  body += "</tbody></table></div>";
  // The page's filters, kept by its links.
  std::string filters = "from=" + url_encoded(range.from) + "&amp;to=" + url_encoded(range.to);
  if (!view.group.empty()) filters += "&amp;group=" + url_encoded(view.group);
  if (!sets.shown.empty()) filters += "&amp;set=" + url_encoded(sets.shown);
  // A long table comes a page at a time, each page a link that keeps the filters.
  // The links carry the key of the row next to the page they lead to,
  // never a count of rows to pass over.
  if (view.rows_per_page > 0 && view.total_rows > view.rows_per_page) {
    const std::int64_t page = (view.first_row + view.rows_per_page - 1) / view.rows_per_page + 1;
    const std::int64_t pages = (view.total_rows + view.rows_per_page - 1) / view.rows_per_page;
    const std::int64_t last_row = view.first_row + static_cast<std::int64_t>(view.rows.size());
    auto page_link = [&](const char* side, const records::ClassRow& row, const char* id, const char* text) {
      return "<a id=\"" + std::string(id) + "\" href=\"/teacher?" + filters + "&amp;" + side + "=" +
             url_encoded(class_key_text({row.learner, row.case_set, row.case_no, row.part_no})) + "\">" + text + "</a>";
    };
    body += "<p id=\"pages\">Rows " + std::to_string(view.first_row + 1) + " to " + std::to_string(last_row) + " of " +
            std::to_string(view.total_rows) + " (page " + std::to_string(std::min(page, pages)) + " of " +
            std::to_string(pages) + ")";
    if (view.first_row > 0 && !view.rows.empty())
      body += " " + page_link("before", view.rows.front(), "previous", "Previous page");
    if (last_row < view.total_rows && !view.rows.empty())
      body += " " + page_link("after", view.rows.back(), "next", "Next page");
    body += "</p>";
  }
  body += "<p class=\"downloads\"><a id=\"class-csv\" href=\"/teacher/class.csv?" + filters +
          "\">This table as CSV</a> "
          "&middot; <a id=\"statements\" href=\"/teacher/statements.jsonl?from=" +
          url_encoded(range.from) + "&amp;to=" + url_encoded(range.to) +
          (sets.shown.empty() ? std::string() : "&amp;set=" + url_encoded(sets.shown)) +
          "\">Every attempt as xAPI statements</a></p>"
          "<h2>Parts</h2><ul id=\"parts\" data-live>";
  // By set, then in number order; each set named when there are several.
  for (const auto& part : view.parts)
    body += "<li>" + (several_sets ? html_escaped(part.case_set) + ": " : std::string()) +
            part_link(part.case_set, part.case_no, part.part_no, part.title) + "</li>";
  return teacher_page("the class", body + "</ul>", true);
}

std::string part_page(const std::vector<records::Play>& plays, int case_no, int part_no,
                      const std::vector<records::OrderRecord>& offered) {
  return part_page(records::part_summary(plays, case_no, part_no, offered));
}

std::string part_page(const records::PartSummary& summary) {
  const int case_no = summary.case_no, part_no = summary.part_no;
  std::string body =
      "<h1>" + html_escaped(summary.title.empty() ? "Part " + part_name(case_no, part_no) : summary.title) + "</h1>";
  if (!summary.case_set.empty()) body += "<p id=\"set\">Case set " + html_escaped(summary.case_set) + "</p>";
  if (summary.scores.empty())
    return teacher_page(
        "a part", body + "<div id=\"part\" data-live><p id=\"none\">Nobody has finished this part.</p></div>", true);
  body += "<div id=\"part\" data-live><h2>Scores (each learner's latest)</h2>" + score_histogram_svg(summary.scores);
  body += "<h2>What the class ordered: the step most missed first</h2>" + order_bars_svg(summary.orders);
  body +=
      "<div class=\"wide\" tabindex=\"0\" role=\"region\" aria-label=\"What the class ordered\">"
      "<table id=\"orders\"><thead><tr><th>Order</th><th>Learners who gave it</th><th>Mean score with</th>"
      "<th>Mean score without</th></tr></thead><tbody>";
  for (const auto& order : summary.orders) {
    char means[64] = "";
    if (order.learners_gave) std::snprintf(means, sizeof means, "%.1f", order.mean_with);
    std::string without = "";
    if (order.mean_without) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", *order.mean_without);
      without = text;
    }
    body += "<tr><td>" + html_escaped(order.text) + "</td><td>" + std::to_string(order.learners_gave) + " of " +
            std::to_string(order.learners) + "</td><td>" + means + "</td><td>" + without + "</td></tr>";
  }
  return teacher_page(
      "a part",
      body + "</tbody></table></div></div><p class=\"downloads\"><a id=\"part-csv\" href=\"/teacher/part.csv?case=" +
          std::to_string(case_no) + "&amp;part=" + std::to_string(part_no) + set_field(summary.case_set) +
          "\">The scores and orders as CSV</a></p>",
      true);
}

std::string learner_page(const std::vector<records::Play>& plays, const std::string& learner, bool playing_now,
                         const std::string& shown_set, const std::string& given_name) {
  const auto history = records::learner_history(plays, learner);
  const records::Play* current = nullptr;  // the attempt being played now
  if (playing_now && !history.empty() && !history.back().ended()) current = &history.back();
  std::string body = given_name.empty()
                         ? "<h1>" + html_escaped(learner) + "</h1>"
                         : "<h1>" + given_name_html(given_name) +
                               "</h1><p id=\"record-name\">Record name: " + html_escaped(learner) + "</p>";
  if (playing_now)
    body +=
        "<p><a id=\"watch\" href=\"/teacher/watch?name=" + url_encoded(learner) + "\">Watch the screen live</a></p>";
  if (history.empty()) return teacher_page("a learner", body + "<p id=\"none\">No records.</p>");
  body += "<p class=\"downloads\"><a id=\"learner-csv\" href=\"/teacher/learner.csv?name=" + url_encoded(learner) +
          set_field(shown_set) + "\">Every attempt as CSV</a></p>";

  for (const auto& play : history) {
    body +=
        "<section class=\"play\"><h2>" + local_time(play.start.started_at) + " &middot; " +
        (play.case_set.empty() ? std::string() : html_escaped(play.case_set) + ": ") +
        part_link(play.case_set, play.start.case_no, play.start.part_no, records::play_title(play.start)) + "</h2><p>" +
        (&play == current ? std::string("still being played") : html_escaped(records::outcome_name(play.end.outcome)));
    if (play.end.score) body += ", " + std::to_string(*play.end.score) + " points, " + html_escaped(play.end.rating);
    body += "</p>";
    if (!play.attempt.empty())
      body += "<p><a class=\"replay\" href=\"/teacher/replay?name=" + url_encoded(learner) +
              "&amp;attempt=" + url_encoded(play.attempt) + "\">Replay this attempt</a></p>";
    body += advice_list(play);
    body += "<pre class=\"chart\" tabindex=\"0\">" + html_escaped(play.end.chart) + "</pre></section>";
  }
  return teacher_page("a learner", body);
}

}  // namespace serve
