// An open class's names and resume codes: which typed names are one
// learner, which are refused or taken as forgeries of a name in the class,
// the class list, and the codes that let a learner go on as themselves.
#include <gtest/gtest.h>

#include <optional>

#include "records/learner_index.h"
#include "serve/learners.h"
#include "serve/open_class.h"
#include "serve/resume_code.h"
#include "serve/typed_names.h"
#include "support/temp_directory.h"

namespace {

using console::testing_support::TempDirectory;
using serve::Admission;

// A new learner as the class's records give them to the sign-in that
// claimed the name: their code.
std::string admit(serve::OpenClass& open, const std::string& name) {
  const std::string code = serve::new_resume_code();
  open.admitted(serve::new_class_learner(name, code));
  return code;
}

TEST(TypedNames, AreOneLearnerAfterNormalisationAndCaseFolding) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Grace Hopper", "grace hopper", true},
      {"Grace Hopper", "GRACE  HOPPER", true},
      {"Grace Hopper", "GraceHopper", true},              // spacing does not count
      {"Grace Hopper", "\xef\xbc\xa7race Hopper", true},  // a full-width G
      {"Zo\xc3\xab", "Zoe\xcc\x88", true},                // ë, and e with a combining diaeresis
      {"Stra\xc3\x9f"
       "e",
       "STRASSE", true},                    // ß folds to ss
      {"Ann\xc2\xa0Lee", "Ann Lee", true},  // a no-break space
      {"\xef\xac\x81"
       "fi",
       "fifi", true},  // the ligature ﬁ
      {"Ann", "Anne", false},
      {"Alice", "\xd0\x90lice", false},  // a Cyrillic А is another letter
  };
  for (const auto& c : cases) EXPECT_EQ(serve::name_key(c.a) == serve::name_key(c.b), c.same) << c.a << " / " << c.b;
}

TEST(TypedNames, InvisibleReversedAndMixedScriptNamesAreRefused) {
  const struct {
    const char* name;
    const char* problem;  // a word of the refusal; nullptr: accepted
  } cases[] = {
      {"Alice", nullptr},
      {"Zo\xc3\xab \xc3\x98"
       "deg\xc3\xa5rd",
       nullptr},
      {"Ann O'Brien-Smith", nullptr},
      {"\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0", nullptr},          // Анна, all Cyrillic
      {"\xe6\x9d\x8e \xe5\xb0\x8f\xe9\xbe\x99", nullptr},     // 李小龙
      {"Ann \xe6\x9d\x8e", nullptr},                          // Latin with Han
      {"\xce\x91\xce\xb8\xce\xb7\xce\xbd\xce\xac", nullptr},  // Αθηνά, all Greek
      {"Alice\xe2\x80\x8b", "invisible"},                     // a zero-width space
      {"Al\xc2\xad"
       "ice",
       "invisible"},  // a soft hyphen
      {"Al\xe2\x80\x8d"
       "ice",
       "invisible"},                       // a zero-width joiner
      {"Alice\xef\xb8\x8f", "invisible"},  // a variation selector
      {"\xe2\x81\xa0"
       "Alice",
       "invisible"},  // a word joiner
      {"Bob\xe2\x80\xae"
       "evil",
       "direction"},  // a right-to-left override
      {"Bob\xe2\x81\xa7"
       "x",
       "direction"},                         // a right-to-left isolate
      {"Bob\xe2\x80\x8f", "direction"},      // a right-to-left mark
      {"Bob\xee\x80\x80", "invisible"},      // private use
      {"Bob\xf3\xa0\x80\x81", "invisible"},  // a tag character
      {"Bo\xcc\x88\xcc\x88", "invisible"},   // the same mark twice
      {"\xd0\x90lice", "alphabets"},         // Аlice, a Cyrillic А
      {"P\xce\xb1ul", "alphabets"},          // Pαul, a Greek α
      {"Bob\xd9\xa1"
       "1",
       "alphabets"},  // Arabic and Latin digits
  };
  for (const auto& c : cases) {
    const std::string problem = serve::name_problem(c.name);
    if (!c.problem)
      EXPECT_EQ(problem, "") << c.name;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}

TEST(TypedNames, NamesThatLookAlikeHaveOneSkeleton) {
  const struct {
    const char* a;
    const char* b;
    bool alike;
  } cases[] = {
      {"alice", "\xd0\xb0lice", true},            // аlice, a Cyrillic а
      {"paul", "p\xce\xb1ul", true},              // pαul
      {"\xd0\xb0\xd1\x81\xd0\xb5", "ace", true},  // асе, all Cyrillic
      {"sam", "sarn", true},                      // rn looks like m
      {"bill", "bi11", true},                     // 1 looks like l
      {"ann", "anne", false},
      {"bob", "rob", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(serve::name_skeleton(serve::name_key(c.a)) == serve::name_skeleton(serve::name_key(c.b)), c.alike)
        << c.a << " / " << c.b;
}

TEST(ResumeCodes, AreTwelveSymbolsReadForgivinglyAndKeptAsAHash) {
  const std::string code = serve::new_resume_code();
  ASSERT_EQ(code.size(), 12u);
  EXPECT_NE(code, serve::new_resume_code());
  EXPECT_EQ(serve::typed_resume_code(code), code);
  const std::string shown = serve::shown_resume_code(code);
  EXPECT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown[4], '-');
  EXPECT_EQ(serve::typed_resume_code(shown), code);
  const struct {
    const char* typed;
    const char* read;  // empty: not a code
  } cases[] = {
      {"K7QM-2XHD-9RTW", "K7QM2XHD9RTW"},
      {"k7qm 2xhd 9rtw", "K7QM2XHD9RTW"},
      {"o1il-2XHD-9RTW",
       "0111"
       "2XHD9RTW"},
      {"K7QM-2XHD-9RT", ""},
      {"K7QM-2XHD-9RTWX", ""},
      {"K7QM-2XHD-9RTU", ""},
      {"", ""},
      {"K7QM%2XHD-9RTW", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(serve::typed_resume_code(c.typed), c.read) << c.typed;
  const std::string hash = serve::resume_code_hash(code);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find(code), std::string::npos);
  EXPECT_NE(hash, serve::resume_code_hash(serve::new_resume_code()));
}

// A class as the sign-in meets it: the first of a name gets a code, the
// same learner comes back with it (in any spelling of the name), anyone
// else is refused, and a forgery of a name in the class is never a second
// learner.
TEST(OpenClass, GivesEachNameOneLearnerWithACode) {
  serve::OpenClass open({});

  ASSERT_EQ(open.identify("Alice", "").kind, Admission::first_time);
  const auto code = std::optional(admit(open, "Alice"));
  EXPECT_TRUE(open.holds_code("Alice", *code));
  EXPECT_FALSE(open.holds_code("Alice", serve::new_resume_code()));

  const struct {
    const char* name;
    std::string code;
    Admission kind;
    const char* kept;
  } cases[] = {
      {"Alice", *code, Admission::returning, "Alice"},
      {"alice", serve::shown_resume_code(*code), Admission::returning, "Alice"},
      {"ALICE", "", Admission::wrong_code, ""},
      {"Alice", serve::new_resume_code(), Admission::wrong_code, ""},
      {"Alice", "not a code", Admission::wrong_code, ""},
      {"Alice\xe2\x80\x8b", *code, Admission::refused, ""},
      {"\xd0\x90lice", "", Admission::refused, ""},         // Аlice: mixed scripts
      {"\xd0\x90\xd0\x86ice", "", Admission::refused, ""},  // АІice: mixed scripts too
      {"Bob\xe2\x80\xae"
       "evil",
       "", Admission::refused, ""},
      {"A1ice", "", Admission::refused, ""},  // looks like Alice
      // The names platform and provider learners are kept under, who have
      // no resume code: typed, they would take those learners' records.
      {"oidc-0123456789abcdef01234567", "", Admission::refused, ""},
      {"LTI-0123456789ABCDEF01234567", "", Admission::refused, ""},
      {"Bob", "", Admission::first_time, "Bob"},
  };
  for (const auto& c : cases) {
    const serve::Admitted who = open.identify(c.name, c.code);
    EXPECT_EQ(who.kind, c.kind) << c.name << " " << c.code;
    EXPECT_EQ(who.name, c.kept) << c.name;
    if (c.kind == Admission::wrong_code || c.kind == Admission::refused) {
      EXPECT_FALSE(who.message.empty()) << c.name;
    }
  }

  // Another server of the class, knowing the same learners, judges the
  // same; what is kept of a code is its hash only.
  serve::OpenClass other({});
  other.know({serve::new_class_learner("Bob", "K7QM2XHD9RTW"),
              {"learner-0123456789abcdef", "Alice", serve::resume_code_hash(*code)}});
  EXPECT_EQ(other.identify("alice", *code).kind, Admission::returning);
  EXPECT_EQ(other.identify("Alice", "").kind, Admission::wrong_code);
  EXPECT_EQ(other.identify("Bob", "").kind, Admission::wrong_code);
  EXPECT_EQ(serve::new_class_learner("Cy", *code).secret_hash.find(*code), std::string::npos);
  other.know({});
  EXPECT_EQ(other.identify("Alice", "").kind, Admission::first_time) << "an erased learner's name is free";
}

// A learner from before resume codes is given one at their next sign-in;
// from then on the name needs it.
TEST(OpenClass, ALearnerFromBeforeCodesIsGivenOne) {
  serve::OpenClass open({});
  open.know({{"learner-0123456789abcdef", "Grace Hopper", ""}});
  const serve::Admitted who = open.identify("grace hopper", "");
  ASSERT_EQ(who.kind, Admission::first_time);
  EXPECT_EQ(who.name, "Grace Hopper");
  const std::string code = serve::new_resume_code();
  open.admitted({"learner-0123456789abcdef", "Grace Hopper", serve::resume_code_hash(code)});
  EXPECT_EQ(open.identify("Grace Hopper", "").kind, Admission::wrong_code);
  EXPECT_EQ(open.identify("Grace Hopper", code).kind, Admission::returning);
}

TEST(OpenClass, AClassListLimitsTheNamesAndKeepsItsSpelling) {
  TempDirectory data;
  data.write("list.txt", "# ward 7, Monday\nGrace  Hopper\n\nAda Lovelace\tgroup A\r\nSam\nSarn\n");
  std::string error;
  const auto list = serve::read_class_list(data.file("list.txt"), error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(*list, (std::vector<std::string>{"Grace Hopper", "Ada Lovelace", "Sam", "Sarn"}));

  serve::OpenClass open(*list);
  const serve::Admitted grace = open.identify("GRACE HOPPER", "");
  EXPECT_EQ(grace.kind, Admission::first_time);
  EXPECT_EQ(grace.name, "Grace Hopper");
  EXPECT_EQ(open.identify("Grace", "").kind, Admission::refused);
  EXPECT_EQ(open.identify("\xd0\x90"
                          "da Lovelace",
                          "")
                .kind,
            Admission::refused);
  // Two names of the list that look alike are both the teacher's learners.
  admit(open, "Sam");
  EXPECT_EQ(open.identify("sarn", "").kind, Admission::first_time);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"Ann\nann\n", "list.txt:2: the same name as line 1"},
      {"Ann\nBob\xe2\x80\x8b\n", "list.txt:2: A name may not hold invisible"},
      {"Ann\n\x1b[2J\n", "list.txt:2: A name may not hold control"},
      {"# nobody\n\n", "names nobody"},
  };
  for (const auto& c : bad) {
    data.write("list.txt", c.text);
    EXPECT_FALSE(serve::read_class_list(data.file("list.txt"), error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_FALSE(serve::read_class_list(data.file("missing.txt"), error));
}

// wardround-report may replace the index while the server runs (erasing a
// learner): the server reads it again before it next looks or writes, so
// the erased learner stays erased.
TEST(LearnerDirectories, ReadTheIndexAgainWhenAnotherProgramReplacedIt) {
  TempDirectory data;
  serve::LearnerDirectories learners(data.path());
  learners.directory_of("Ann");
  learners.directory_of("Bob");
  std::string error;
  auto entries = records::read_learner_index(data.path(), error);
  ASSERT_TRUE(entries) << error;
  ASSERT_EQ(entries->size(), 2u);
  entries->erase(entries->begin());
  ASSERT_TRUE(records::write_learner_index(data.path(), *entries, error)) << error;
  learners.directory_of("Cy");
  EXPECT_EQ(learners.id_of("Ann"), "");
  const auto now = records::read_learner_index(data.path(), error);
  ASSERT_TRUE(now);
  ASSERT_EQ(now->size(), 2u);
  EXPECT_EQ((*now)[0].name, "Bob");
  EXPECT_EQ((*now)[1].name, "Cy");
}

}  // namespace
