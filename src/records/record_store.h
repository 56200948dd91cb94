// The database that keeps the records: one interface over SQLite (a file,
// the default) and PostgreSQL (a postgresql:// URI), with one schema.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/class_report.h"
#include "records/play_record.h"

namespace records {

// Which records to read, and how much of each: a page reads only what it
// shows.
struct PlayFilter {
  std::optional<std::string> learner;
  std::optional<std::string> case_set;      // "" : the records that name no set
  std::optional<std::pair<int, int>> part;  // case, part
  // Started at or after `started_from` and before `started_before` (ISO
  // 8601 UTC texts, which sort as times do); empty: no bound.
  std::string started_from, started_before;
  // Only the plays of this course of a learning platform, and those of no
  // course (played before plays named their course).
  std::optional<std::string> course;
  bool orders = true;
  bool charts = true;
  // Only each learner's latest scored attempt at each part (what a part's
  // summary counts).
  bool latest_scored = false;
  // Only the records with ids_from <= id < ids_before (nothing: no bound),
  // so a long export is read in pieces.
  std::optional<std::int64_t> ids_from, ids_before;
};

// Where a summary stands in the class table's order.
struct ClassKey {
  std::string learner, case_set;
  int case_no = 0, part_no = 0;
};

// Which of the summaries of learners on parts to read, in learner then set
// then part order: a page at a time.
struct ClassQuery {
  // Only these learners (a group); nothing: everyone.
  std::optional<std::vector<std::string>> learners;
  std::optional<std::string> case_set;  // only this set's parts; nothing: every set
  // Keyset paging: only the rows after `after`, or only those before
  // `before` (with a limit, the last `limit` of them, still in order). A
  // page read by the key of its neighbour's last row stays right when rows
  // are added meanwhile, and costs the same however far into the table.
  std::optional<ClassKey> after, before;
  std::int64_t offset = 0;
  std::int64_t limit = -1;  // -1: all that follow
};

// A part some learner has played, with its title ("case: part").
struct PartTitle {
  std::string case_set;
  int case_no = 0;
  int part_no = 0;
  std::string title;
};

// A platform's sign-in between its login request and its launch (LTI
// 1.3): kept in the database, so whichever server behind the proxy takes
// the launch finds it. Taken once: a launch that comes again finds nothing.
struct LtiLogin {
  std::string state;  // the random value the platform sends back with the launch
  std::string nonce;  // the value the platform's id_token must carry
  std::string issuer, client_id;
  std::int64_t created_at = 0;  // seconds since 1970
};

// A learner's way from a platform's frame into a window of their own, for
// a browser that keeps no cookie for the tool inside the frame: made by
// their launch, kept by the hash of its random token (so whichever server
// behind the proxy takes the window's request finds it), taken once.
struct LtiWindowToken {
  std::string token_hash;
  std::string learner;
  std::string case_set;
  int case_no = -1, part_no = -1;  // the part the launch opens (-1: the catalogue)
  std::int64_t created_at = 0;     // seconds since 1970
};

// A learner's sign-in with the school's accounts (OpenID Connect) between
// sending the browser to the provider and its coming back: kept in the
// database like a platform's login, and taken once.
struct OidcLogin {
  std::string state;            // the random value the provider sends back
  std::string nonce;            // the value the ID token must carry
  std::string verifier;         // the PKCE code verifier, sent with the code
  std::string case_set;         // the set the learner chose (empty: the first)
  std::int64_t created_at = 0;  // seconds since 1970
};

// Where the scores of one learner's part go: the line item of the platform
// link that launched it (LTI Assignment and Grade Services).
struct LtiGradeLink {
  std::string learner;
  int case_no = 0, part_no = 0;
  std::string issuer, client_id;
  std::string user_id;   // the platform's sub
  std::string lineitem;  // the line item's URL
  std::string since;     // ISO 8601 UTC: parts started from then on are sent
  std::string case_set;  // the set of the part ("" in links kept before sets were named: any set)
  std::string course;    // the platform's course (deployment and context) the link is in
};

// A learner as a platform launched them into one of its courses: their name
// there, for the course's teachers.
struct LtiMember {
  std::string course;  // as the links name it
  std::string learner;
  std::string user_id;      // the platform's sub
  std::string name;         // the platform's name claim
  std::string last_launch;  // ISO 8601 UTC
};

// A teacher's way into one course of a platform, made by their launch and
// found by their cookie: kept in the database, so whichever server behind
// the proxy takes the teacher's next request knows it. Only the cookie
// secret's hash is kept.
struct CourseSession {
  std::string token_hash;
  std::string issuer, client_id;
  std::string course, title;  // the course's key (as the links name it) and its title
  std::string memberships_url;
  std::string teacher;          // the teacher's name
  std::int64_t expires_at = 0;  // seconds since 1970
};

// A score on its way to a platform: kept until the platform took it.
struct LtiScore {
  std::string attempt;  // the play it scores
  std::string issuer, client_id, lineitem;
  std::string body;  // the score as JSON
  int tries = 0;
  std::int64_t next_try = 0;  // seconds since 1970
  std::string learner, course;
  std::string failure;  // why the platform refused it for good; empty while it is on its way
};

// One xAPI statement on its way to a learning record store, kept until
// the store has it. An attempt's statements are queued as its events are
// written, and sent in the order queued.
// A learner of an open class, as every server of the class knows them.
struct LearnerRecord {
  std::string name;
  std::string id;            // their directory's name: "learner-" and 16 hex digits
  std::string secret_hash;   // SHA-256 of their resume code, hex; empty: none given yet
  std::int64_t created = 0;  // seconds since 1970
};

// A learner playing now, and the server of the class that runs them.
struct SignInRow {
  std::string learner, server;
};

struct LrsStatement {
  std::string id;       // the statement's own id (a UUID)
  std::string attempt;  // the attempt it tells of
  std::string body;     // the statement as JSON
  int tries = 0;
  std::int64_t next_try = 0;  // seconds since 1970
};

// A group a learning platform's launch put a learner in (a course section,
// a course), for the teacher's filters.
struct LearnerGroup {
  std::string group, learner;
  std::string last_launch;  // ISO 8601 UTC
};

// Where a statement is: waiting for its next try, taken by the store, or
// refused by it for good (kept, and never tried again).
enum class LrsState { waiting = 0, sent = 1, refused = 2 };

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Writes a record of a part that has just started; its id, or nothing
  // (with `error` set) when it could not be written.
  virtual std::optional<std::int64_t> begin_play(const PlayStart& start, std::string& error) = 0;
  // Rewrites the end of that record, with its orders, in one transaction.
  virtual bool end_play(std::int64_t id, const PlayEnd& end, std::string& error) = 0;
  // Writes the whole of one attempt as it stands, by its `attempt` name
  // (which must not be empty): the first write makes the record, each
  // later one replaces it, in one transaction. A scored attempt at a part
  // a learning platform linked is queued for it in the same transaction.
  virtual bool save_play(const Play& play, std::string& error) = 0;
  // Every order one part of a case set offers, as its players' programs
  // wrote them.
  virtual std::optional<std::vector<OrderRecord>> offered_orders(const std::string& case_set, int case_no, int part_no,
                                                                 std::string& error) = 0;
  // The records `filter` asks for, oldest first.
  std::optional<std::vector<Play>> plays(const PlayFilter& filter, std::string& error) {
    std::vector<Play> read;
    if (!each_play(
            filter, [&](Play&& play) { read.push_back(std::move(play)); }, error))
      return std::nullopt;
    return read;
  }
  // Every record, oldest first.
  std::optional<std::vector<Play>> all_plays(std::string& error) { return plays({}, error); }
  // The records `filter` asks for, oldest first, each handed to `row` as it
  // is read (with its orders), so that a report of any size holds one
  // record at a time. False, with `error`, when the reading failed.
  virtual bool each_play(const PlayFilter& filter, const std::function<void(Play&&)>& row, std::string& error) = 0;
  // The same, every record read into one play, which `row` may keep
  // nothing of: the next record is read into the same strings, so reading
  // millions of records allocates next to nothing.
  virtual bool each_play_in_place(const PlayFilter& filter, const std::function<void(const Play&)>& row,
                                  std::string& error) = 0;
  // The lowest and the highest id of any record (0 and 0 when there are none).
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> play_id_span(std::string& error) = 0;

  // The summary of each learner on each part that `query` asks for, kept
  // as the plays are written (records::class_table of the same plays).
  virtual bool each_class_row(const ClassQuery& query, const std::function<void(ClassRow&&)>& row,
                              std::string& error) = 0;
  // How many summaries `query` would read without its offset and limit.
  virtual std::optional<std::int64_t> class_row_count(const ClassQuery& query, std::string& error) = 0;
  // The tallies of one part of a case set over its learners' latest scored
  // attempts, kept as the plays are written (the title empty when nobody
  // scored).
  virtual std::optional<PartTallies> part_tallies(const std::string& case_set, int case_no, int part_no,
                                                  std::string& error) = 0;
  // Every part played, by set, then in number order.
  virtual std::optional<std::vector<PartTitle>> part_titles(std::string& error) = 0;
  // Keeps a login, and drops every one made before `expired_before`.
  virtual bool keep_lti_login(const LtiLogin& login, std::int64_t expired_before, std::string& error) = 0;
  // Takes the login of `state` away and gives it; nothing when there is
  // none (`error` empty) or the database failed (`error` set).
  virtual std::optional<LtiLogin> take_lti_login(const std::string& state, std::string& error) = 0;
  // Keeps a launch's window token, and drops every one made before
  // `expired_before`.
  virtual bool keep_lti_window_token(const LtiWindowToken& token, std::int64_t expired_before, std::string& error) = 0;
  // Takes the window token of `token_hash` away and gives it; nothing when
  // there is none (`error` empty) or the database failed (`error` set).
  virtual std::optional<LtiWindowToken> take_lti_window_token(const std::string& token_hash, std::string& error) = 0;
  // Keeps a sign-in with the school's accounts, and drops every one made
  // before `expired_before`.
  virtual bool keep_oidc_login(const OidcLogin& login, std::int64_t expired_before, std::string& error) = 0;
  // Takes the sign-in of `state` away and gives it; nothing when there is
  // none (`error` empty) or the database failed (`error` set).
  virtual std::optional<OidcLogin> take_oidc_login(const std::string& state, std::string& error) = 0;
  // Keeps (or replaces) the link of a learner's part.
  virtual bool keep_lti_link(const LtiGradeLink& link, std::string& error) = 0;
  virtual std::optional<std::vector<LtiGradeLink>> lti_links(std::string& error) = 0;
  // Adds a score unless its attempt has one already.
  virtual bool queue_lti_score(const LtiScore& score, std::string& error) = 0;
  // The scores not yet taken whose time to try has come, at `now`.
  virtual std::optional<std::vector<LtiScore>> due_lti_scores(std::int64_t now, std::string& error) = 0;
  // Takes a due score for one try, so no other server sends it meanwhile:
  // true when this caller has it (its next try was still `seen_next_try`;
  // it is now `hold_until`), false when another took it first.
  virtual std::optional<bool> claim_lti_score(const std::string& attempt, std::int64_t seen_next_try,
                                              std::int64_t hold_until, std::string& error) = 0;
  // After a try: taken (sent), or to be tried again at `next_try`.
  virtual bool lti_score_tried(const std::string& attempt, bool sent, std::int64_t next_try, std::string& error) = 0;
  // Adds, in order, each statement whose id is not queued yet, due at its
  // next_try; in one transaction.
  virtual bool queue_lrs_statements(const std::vector<LrsStatement>& statements, std::string& error) = 0;
  // The ids of an attempt's statements queued, in any state.
  virtual std::optional<std::vector<std::string>> lrs_statement_ids(const std::string& attempt, std::string& error) = 0;
  // The attempts whose waiting statements are all due at `now` (an attempt
  // backing off waits whole), those queued first first; at most `most`.
  virtual std::optional<std::vector<std::string>> due_lrs_attempts(std::int64_t now, std::int64_t most,
                                                                   std::string& error) = 0;
  // Takes the first `most` waiting statements of an attempt for one try, so
  // that no other server sends them meanwhile: held until `hold_until`, and
  // given in the order queued. None when another server holds some of them.
  virtual std::optional<std::vector<LrsStatement>> claim_lrs_statements(const std::string& attempt, std::int64_t now,
                                                                        std::int64_t hold_until, std::int64_t most,
                                                                        std::string& error) = 0;
  // After a try: where those statements are now, and (waiting) when they
  // are tried again.
  virtual bool lrs_statements_tried(const std::vector<std::string>& ids, LrsState state, std::int64_t next_try,
                                    std::string& error) = 0;
  // Every statement of one state, in the order queued (for checks and reports).
  virtual std::optional<std::vector<LrsStatement>> lrs_statements(LrsState state, std::string& error) = 0;
  // How many statements wait.
  virtual std::optional<std::int64_t> lrs_waiting(std::string& error) = 0;
  // Keeps (or refreshes) a learner's place in a group a launch named.
  virtual bool keep_learner_group(const LearnerGroup& group, std::string& error) = 0;
  // Every learner of every such group, by group then learner.
  virtual std::optional<std::vector<LearnerGroup>> learner_groups(std::string& error) = 0;
  // After a try the platform refused for good (a request it will never
  // take): kept, with `why`, and no longer tried.
  virtual bool lti_score_failed(const std::string& attempt, const std::string& why, std::string& error) = 0;
  // The scores of a course that the platform refused for good.
  virtual std::optional<std::vector<LtiScore>> failed_lti_scores(const std::string& course, std::string& error) = 0;
  // Keeps (or refreshes) a learner's place in a course.
  virtual bool keep_lti_member(const LtiMember& member, std::string& error) = 0;
  // The learners launched into a course, by name.
  virtual std::optional<std::vector<LtiMember>> lti_members(const std::string& course, std::string& error) = 0;
  // Keeps (or replaces) the name a learner's school's accounts gave them
  // (OpenID Connect), for the teacher's pages; a platform's launch keeps
  // its name with the learner's place in the course.
  virtual bool keep_learner_name(const std::string& learner, const std::string& name, const std::string& at,
                                 std::string& error) = 0;
  // The names given to those of `learners` that have one, by learner.
  virtual std::optional<std::map<std::string, std::string>> learner_names(const std::vector<std::string>& learners,
                                                                          std::string& error) = 0;
  // Keeps a teacher's way into a course, and drops every one that expired
  // by `now`.
  virtual bool keep_course_session(const CourseSession& session, std::int64_t now, std::string& error) = 0;
  // The way in of a cookie's hash; nothing when there is none or it expired
  // by `now` (`error` empty) or the database failed (`error` set).
  virtual std::optional<CourseSession> course_session(const std::string& token_hash, std::int64_t now,
                                                      std::string& error) = 0;
  // Ends a way in (the teacher signed out).
  virtual bool end_course_session(const std::string& token_hash, std::string& error) = 0;
  // Puts a score of `course` the platform refused back on its way, to be
  // tried at `now`: true when there was such a score.
  virtual std::optional<bool> retry_lti_score(const std::string& attempt, const std::string& course, std::int64_t now,
                                              std::string& error) = 0;
  // The courses a learner was launched into (for a copy of their data).
  virtual std::optional<std::vector<LtiMember>> lti_courses_of(const std::string& learner, std::string& error) = 0;
  // Who plays where, shared by every server of the class: one row per
  // learner playing, held by `server` (an id of its own) until `until`
  // (seconds since 1970) and renewed while the session lives, so a server
  // that dies holds nobody for longer than its lease. Claiming takes the
  // learner's row when there is none, when its lease ended before `now`,
  // or when it is the claimer's own: true when this server has it, false
  // when another holds it.
  virtual std::optional<bool> claim_sign_in(const std::string& learner, const std::string& server, std::int64_t now,
                                            std::int64_t until, std::string& error) = 0;
  // Lets the learner's row go, if `server` holds it.
  virtual bool release_sign_in(const std::string& learner, const std::string& server, std::string& error) = 0;
  // Holds every row of `server` until `until`: how many it holds.
  virtual std::optional<std::int64_t> renew_sign_ins(const std::string& server, std::int64_t until,
                                                     std::string& error) = 0;
  // The learners playing now (leases not ended at `now`), by name.
  virtual std::optional<std::vector<SignInRow>> sign_ins(std::int64_t now, std::string& error) = 0;
  // Every learner of the class, oldest first (those of one second by name,
  // so that every server reads them in one order).
  virtual std::optional<std::vector<LearnerRecord>> learners(std::string& error) = 0;
  // Adds `wanted` when its name is new, or gives a learner who has no
  // code yet the code of `wanted`; then gives the learner of that name as
  // the database has them now: the claim was this caller's when their
  // hash is `wanted`'s. One statement, so of two servers claiming one new
  // name at once exactly one has it.
  virtual std::optional<LearnerRecord> claim_learner(const LearnerRecord& wanted, std::string& error) = 0;
  // Forgets the resume code of the learner named exactly `learner`: false
  // in `found` when there is none.
  virtual bool forget_learner_code(const std::string& learner, bool& found, std::string& error) = 0;
  // Removes every record of the learner named exactly `learner`, with its
  // orders and their place in the class, in one transaction (a request to
  // erase their data): how many
  // records went, or nothing (and no change) when it failed.
  virtual std::optional<std::int64_t> erase_learner(const std::string& learner, std::string& error) = 0;
};

// The version of the schema this program writes; older databases are
// brought up to it when opened.
constexpr int schema_version = 15;

// How long a PostgreSQL server may take to accept a connection and to
// answer each statement before the store gives up on it (and closes the
// connection): a database that stops answering must never hold up a
// learner's screen or a teacher's page for long.
struct TimeLimits {
  int connect_seconds = 5;
  int answer_seconds = 10;
};

// Opens (creating when needed) the database `location` names: a
// postgresql:// or postgres:// URI, or else the path of a SQLite file.
std::unique_ptr<RecordStore> open_record_store(const std::string& location, std::string& error, TimeLimits limits = {});

std::unique_ptr<RecordStore> open_sqlite_store(const std::string& path, std::string& error);
std::unique_ptr<RecordStore> open_postgres_store(const std::string& uri, std::string& error, TimeLimits limits = {});

}  // namespace records
