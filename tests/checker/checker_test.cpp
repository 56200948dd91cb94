#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/checker/check_directory.h"
#include "app/checker/replay.h"
#include "checker/case_set_fixture.h"
#include "support/param_names.h"

namespace {

struct Checked {
  int status = 0;
  std::vector<std::string> diagnostics;
  std::vector<std::string> summaries;
};

class Checker : public case_set::Fixture {
 protected:
  Checked check() {
    write_files();
    std::ostringstream out;
    Checked c;
    c.status = checker::check_directory(dir.string(), out);
    for (const std::string& line : case_set::lines_of(out.str()))
      (line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos ||
               line.find(": note: ") != std::string::npos
           ? c.diagnostics
           : c.summaries)
          .push_back(line);
    return c;
  }
};

TEST_F(Checker, ACleanCaseSetGivesOnlyItsSummary) {
  const Checked c = check();
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.diagnostics, std::vector<std::string>{});
  EXPECT_EQ(c.summaries, (std::vector<std::string>{
                             "CASE01.DBA: case 0 part 1 (Anaemia): 2 frames, 3 item menus, 4 items, 2 rules, 8 scores; "
                             "totals from -25 to 100; 0 errors, 0 warnings",
                             "CASE01.DBA: impact: the shotgun path scores 60 (poor); 1 order marked \"!\", the best "
                             "total with any of them 60 (poor)",
                             "wardround-check: 1 part checked, 0 errors, 0 warnings"}));
}

// One planted fault each, and exactly what the checker says about it.
struct Fault {
  const char* name;
  void (*plant)(case_set::Fixture&);
  std::vector<std::string> expected;
};

// Tests are listed by their case names, not as byte dumps.
void PrintTo(const Fault& c, std::ostream* out) { *out << c.name; }

class PlantedFaults : public Checker, public testing::WithParamInterface<Fault> {};

#define PLANT(body) [](case_set::Fixture& f) { body; }

TEST_P(PlantedFaults, GiveExactlyTheirDiagnostics) {
  GetParam().plant(*this);
  const Checked c = check();
  EXPECT_EQ(c.diagnostics, GetParam().expected);
  const bool errors = std::any_of(GetParam().expected.begin(), GetParam().expected.end(),
                                  [](const std::string& d) { return d.find(": error: ") != std::string::npos; });
  EXPECT_EQ(c.status, errors ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    All, PlantedFaults,
    testing::Values(
        Fault{"MisspeltItemInARule",
              PLANT(f.replace("CASE01.DBA", "[\"Labs\",\"Ferritin\"]]", "[\"Labs\",\"Feritin\"]]")),
              {"CASE01.DBA:11:39: error: no menu or rule makes the order [\"Labs\",\"Feritin\"] (did you mean "
               "[\"Labs\",\"Ferritin\"]?) [unknown-key]"}},
        Fault{"MissingCritique",
              PLANT(f.replace("TEXT01.TXT", "[critique, Labs, Ferritin]\nFerritin confirms.\n", "")),
              {"CASE01.DBA:2:27: warning: no critique for the order [\"Labs\",\"Ferritin\"]: no text "
               "[critique, Labs, Ferritin] [no-critique]"}},
        Fault{"FrameEntryWithoutItems",
              PLANT(f.replace("CASE01.DBA", "\"Rx\",\"review\"", "\"Rx\",\"Imaging\",\"review\"")),
              {"CASE01.DBA:1:20: error: choosing \"Imaging\" does nothing: no available fact gives its items "
               "[no-items]"}},
        Fault{"CategoryMenuTooTall",
              PLANT(f.replace("CASE01.DBA", "\"review\",\"Done\"]",
                              "\"review\",\"review\",\"review\",\"review\",\"review\",\"review\",\"review\",\"review\","
                              "\"review\",\"review\",\"review\",\"review\",\"review\",\"review\",\"review\",\"review\","
                              "\"review\",\"review\",\"review\",\"Done\"]")),
              {"CASE01.DBA:1:1: error: 22 entries: a category menu holds at most 21, and a taller one ends the "
               "program with a window error [menu-too-tall]"}},
        Fault{"OverLongItemText",
              PLANT(f.replace("CASE01.DBA", "\"Full blood count\"", "\"" + std::string(63, 'x') + "\"")),
              {"CASE01.DBA:5:13: error: the text of \"CBC\" has 63 characters; the item menu shows 62 and cuts "
               "the rest [item-too-long]",
               "CASE01.DBA:2:21: note: the item menu of \"Labs\" shows \"CBC\" with the text on line 5 "
               "[item-too-long]"}},
        Fault{"BlankLineInAFactFile",
              PLANT(f.replace("CASE01.DBA", "score([\"start\"]", "\nscore([\"start\"]")),
              {"CASE01.DBA:6:1: error: an empty line: every line must hold one fact [1107]"}},
        Fault{"MissingTextFile",
              PLANT(f.files.erase("TEXT01.TXT")),
              {"MEDCASE.DBA:1:1: error: TEXT01.TXT is missing: case 0 part 1 cannot be loaded [2002]"}},
        Fault{"FieldNotFollowedByComma",
              PLANT(f.replace("CASE01.DBA", "score([\"Labs\",\"CBC\"],30", "score([\"Labs\",\"CBC\"] ,30")),
              {"CASE01.DBA:7:21: error: a field must be followed by \",\" [1109]"}},
        Fault{"UnknownRuleKind",
              PLANT(f.replace("CASE01.DBA", "rule(\"if_all\"", "rule(\"if_alll\"")),
              {"CASE01.DBA:11:6: error: unknown rule kind \"if_alll\": the rule does nothing (did you mean "
               "\"if_all\"?) [unknown-rule-kind]",
               "CASE01.DBA:12:8: error: no menu or rule makes the order [\"Labs\",\"Workup\"], so it always scores "
               "its second number [unknown-key]",
               "TEXT01.TXT:13:12: error: [critique, Labs, Workup]: no order or rule makes the key [Labs, Workup] "
               "[unknown-text-key]"}},
        Fault{"SingleKindWithTwoConditions",
              PLANT(f.replace("CASE01.DBA", "rule(\"if_all\"", "rule(\"if_then\"")),
              {"CASE01.DBA:11:6: error: a \"if_then\" rule tests exactly one order; with 2 it does nothing "
               "[rule-conditions]",
               "CASE01.DBA:12:8: error: no menu or rule makes the order [\"Labs\",\"Workup\"], so it always scores "
               "its second number [unknown-key]",
               "TEXT01.TXT:13:12: error: [critique, Labs, Workup]: no order or rule makes the key [Labs, Workup] "
               "[unknown-text-key]"}},
        Fault{
            "TwoAnswersToOneQuestionInIfAll",
            PLANT(f.files.at("CASE01.DBA") += ("rule(\"if_all\",[[\"Rx\",\"Iron\",\"Route\",\"Oral\"],[\"Rx\",\"Iron\","
                                               "\"Route\",\"IV\"]],[\"Labs\",\"Workup\"])\n")),
            {"CASE01.DBA:19:6: warning: this rule needs two answers to one question, which cannot both be given "
             "[rule-never-fires]"}},
        Fault{"RuleThatNeverAddsItsOrder",
              PLANT(f.files.at("CASE01.DBA") += ("rule(\"if_then\",[[\"Labs\",\"CBC\"]],[\"Labs\",\"CBC\"])\n")),
              {"CASE01.DBA:19:6: warning: for no choice of orders does this rule add [\"Labs\",\"CBC\"]: it never "
               "holds, or the order is always there already [rule-never-fires]"}},
        Fault{"ConditionAddedOnlyByALaterRule",
              PLANT(f.files.at("CASE01.DBA") += "rule(\"then_if\",[[\"Labs\",\"Late\"]],[\"Labs\",\"Early\"])\n"
                                                "rule(\"if_then\",[[\"Labs\",\"CBC\"]],[\"Labs\",\"Late\"])\n"
                                                "score([\"Labs\",\"Early\"],1,0)\nscore([\"Labs\",\"Late\"],1,0)\n"),
              {"CASE01.DBA:19:6: warning: for no choice of orders does this rule add [\"Labs\",\"Early\"]: it never "
               "holds, or the order is always there already [rule-never-fires]",
               "CASE01.DBA:19:18: warning: [\"Labs\",\"Late\"] is added only by a rule that comes later (line 20): "
               "the rules are applied once, in file order, so this rule never holds [rule-order]"}},
        Fault {
          "AbsenceTestedBeforeTheRuleThatAddsIt",
              PLANT(f.files.at("CASE01.DBA") +=
                    "rule(\"not_if\",[[\"Flag\",\"Iron\"]],[\"Missed\",\"Iron\"])\n"
                    "rule(\"if_then\",[[\"Rx\",\"Iron\"]],[\"Flag\",\"Iron\"])\n"
                    "score([\"Missed\",\"Iron\"],-10,0)\n";
                    f.files.at("TEXT01.TXT") += "[critique, Missed, Iron]\n- No iron. (-10)\n"),
          {
            "CASE01.DBA:19:17: warning: [\"Flag\",\"Iron\"] is added only by a rule that comes later (line 20): "
            "the rules are applied once, in file order, so this rule always holds and every learner gets its "
            "order [rule-order]",
                "CASE01.DBA:20:33: warning: nothing uses the implied order [\"Flag\",\"Iron\"]: no score, critique or "
                "later rule [implied-unused]"
          }
        },
        Fault{"ImpliedOrderNothingUses",
              PLANT(f.files.at("CASE01.DBA") += ("rule(\"not_if\",[[\"Labs\",\"CBC\"]],[\"Flag\",\"No_count\"])\n")),
              {"CASE01.DBA:19:33: warning: nothing uses the implied order [\"Flag\",\"No_count\"]: no score, "
               "critique or later rule [implied-unused]"}},
        Fault{"SecondStartFact",
              PLANT(f.files.at("CASE01.DBA") += ("score([\"start\"],10,0)\n")),
              {"CASE01.DBA:19:8: error: a second start fact: the total starts from the one on line 6, and this one "
               "is added to it as well [start-duplicate]"}},
        Fault{"MisspeltScoreKey",
              PLANT(f.replace("CASE01.DBA", "score([\"Labs\",\"Ferritin\"]", "score([\"Labs\",\"Ferritn\"]")),
              {"CASE01.DBA:8:15: error: no menu or rule makes the order [\"Labs\",\"Ferritn\"], so it always scores "
               "its second number (did you mean [\"Labs\",\"Ferritin\"]?) [unknown-key]"}},
        Fault{"QuestionForAnItemThatDoesNotExist",
              PLANT(f.files.at("CASE01.DBA") += ("available([\"Rx\",\"Irn\",\"Dose\"],[\"Low\",\"High\"])\n")),
              {"CASE01.DBA:19:1: error: this question is never asked: the item menu of \"Rx\" has no item \"Irn\" "
               "(did you mean \"Iron\"?) [unknown-item]"}},
        Fault{"MisspeltResultKey",
              PLANT(f.replace("TEXT01.TXT", "[result, Labs, CBC]", "[result, Lab, CBC]")),
              {"TEXT01.TXT:3:10: error: [result, Lab, CBC]: no order has the key [Lab, CBC] (did you mean "
               "[result, Labs, CBC]?) [unknown-text-key]"}},
        Fault{"AdviceNoMenuLooksUp",
              // [advice, Labs] begins keys that are looked up; "Lab" only begins
              // the name "Labs"; Iron is no lab.
              PLANT(f.files.at("TEXT01.TXT") += ("[advice, Labs]\nThe labs.\n[advice, Lab]\nNo.\n"
                                                 "[advice, Labs, Iron]\nNo.\n[advice, Labs, CBC, Why]\nNo.\n")),
              {"TEXT01.TXT:25:10: error: [advice, Lab]: no menu looks up advice under [advice, Lab] (did you mean "
               "[advice, Labs]?) [unknown-text-key]",
               "TEXT01.TXT:27:10: error: [advice, Labs, Iron]: no menu looks up advice under [advice, Labs, Iron] "
               "[unknown-text-key]",
               "TEXT01.TXT:29:10: error: [advice, Labs, CBC, Why]: no menu looks up advice under [advice, Labs, CBC, "
               "Why] [unknown-text-key]"}},
        Fault{"ResultOfTheChartEntry",
              PLANT(f.files.at("TEXT01.TXT") += ("[result, Labs, Chart]\nNever.\n")),
              {"CASE01.DBA:2:38: error: \"Chart\" has a result or critique text, but the last two entries of an item "
               "list open the chart and are never ordered: the list lacks its chart and leave entries [no-chart-leave]",
               "TEXT01.TXT:23:16: error: [result, Labs, Chart]: \"Chart\" is the chart or leave entry of \"Labs\" "
               "and is never ordered [unknown-text-key]"}},
        Fault{"TextBeforeTheFirstKeyLine",
              PLANT(f.replace("TEXT01.TXT", "[presentation]", "Stray words\n[presentation]")),
              {"TEXT01.TXT:1:1: warning: 1 line comes before the first key line: they go on the text of the last key "
               "of the file read before, or are dropped in the first file read [text-before-key]"}},
        Fault{"TextWiderThanTheChart",
              PLANT(f.replace("TEXT01.TXT", "Hb 82 g/L (130-170)", "Hb 82 g/L (130-170), microcytic and hypochromic")),
              {"TEXT01.TXT:4:41: warning: 1 line of [result, Labs, CBC] wider than the 40 characters the chart shows "
               "(the widest has 47): the rest is cut [text-too-wide]"}},
        Fault{"MissingScoreComment",
              PLANT(f.replace("TEXTALL.TXT", "[score, fair, 2]\nFair\n", "")),
              {"TEXT01.TXT:1:1: error: the part has no score comment [score, fair, 2]: when it is drawn the review "
               "stops before its discussion [missing-score-comment]"}},
        Fault{"CharacterThePcSetLacks",
              PLANT(f.replace("TEXT01.TXT", "with fatigue.", "with fatigue \xE2\x82\xAC.")),
              {"TEXT01.TXT:2:28: warning: the character U+20AC is not in the PC character set: it reads as \"?\" "
               "[charset]"}},
        Fault{"MissingColour",
              PLANT(f.replace("WINDOWS.DBA", "color(\"fluid\",12,0,0)\n", "")),
              {"WINDOWS.DBA:1:1: error: no colour \"fluid\" (for the fluid of the score bottle) in any window file: "
               "the program stops when it needs it [missing-colour]"}},
        Fault {
          "ColourOnlyForOneMonitor",
              PLANT(f.replace("WINDOWS.DBA", "color(\"fluid\",12,0,0)\n", "");
                    f.files.at("color.DBA") += ("color(\"fluid\",12,0,0)\n")),
          {
            "mono.DBA:1:1: error: no colour \"fluid\" (for the fluid of the score bottle) here or in WINDOWS.DBA: "
            "the program stops with this monitor when it needs it [missing-colour]"
          }
        },
        Fault{"PictureOutsideItsWindow",
              PLANT(f.files.at("WINDOWS.DBA") += ("window_text(\"prof\",0,8,\"abc\")\n")),
              {"WINDOWS.DBA:16:1: warning: this text at row 0, column 8, 3 long, falls outside the prof window (53) "
               "(16 x 10 inside): it is never painted [picture-outside]"}},
        Fault{"CatalogueWithAGap",
              PLANT(f.replace("MEDCASE.DBA", "case_avail(1,", "case_avail(2,")),
              {"MEDCASE.DBA:1:1: error: no way-out entry (an entry with 0 parts): the learner can never leave the "
               "catalogue [catalogue-way-out]",
               "MEDCASE.DBA:2:1: error: entry 2 is never shown: the catalogue stops at the first missing number, 1 "
               "[catalogue-gap]"}},
        Fault {
          "SeventhCatalogueEntryIsTheWayOut",
              PLANT(f.files.at("MEDCASE.DBA") =
                        "case_avail(0,\"Anaemia\",1)\ncase_avail(1,\"Anaemia\",1)\n"
                        "case_avail(2,\"Anaemia\",1)\ncase_avail(3,\"Anaemia\",1)\n"
                        "case_avail(4,\"Anaemia\",1)\ncase_avail(5,\"Anaemia\",1)\n"
                        "case_avail(6,\"Leave\",0)\n";
                    for (const char* n
                         : {"1", "2", "3", "4", "5"}) {
                      f.files[std::string("CASE") + n + "1.DBA"] = f.files.at("CASE01.DBA");
                      f.files[std::string("TEXT") + n + "1.TXT"] = f.files.at("TEXT01.TXT");
                    }),
          {
            "MEDCASE.DBA:7:1: error: entry 6, the way out, cannot be drawn: the catalogue holds at most six "
            "entries (0 to 5), five cases and the way out, and a seventh ends the program with a window error "
            "[catalogue-size]"
          }
        },
        Fault{"TotalBeyondSixteenBits",
              PLANT(f.replace("CASE01.DBA", "score([\"Labs\",\"Ferritin\"],10,0)",
                              "score([\"Labs\",\"Ferritin\"],32700,0)")),
              {"CASE01.DBA:1:1: warning: ordering every item of every menu, with the first answer of every "
               "question, scores 32750 (excellent): it must score below 70 [shotgun-not-poor]",
               "CASE01.DBA:6:1: error: a total of 32790 can be reached, beyond -32768 to 32767: the program's "
               "16-bit sum wraps round and shows it as -32746 [total-overflow]",
               "TEXT01.TXT:19:1: warning: the critique of [\"Plan\",\"Transfuse\"] marks it \"!\" (a never-event "
               "or a critical omission), but with it a learner can still score 32750 (excellent): it must keep "
               "every total below 70 [marked-not-poor]"}},
        Fault{"MarkedOrderThatStillRatesGood",
              PLANT(f.replace("CASE01.DBA", "[\"Plan\",\"Transfuse\"],-40", "[\"Plan\",\"Transfuse\"],-15")),
              {"CASE01.DBA:1:1: warning: ordering every item of every menu, with the first answer of every "
               "question, scores 85 (good): it must score below 70 [shotgun-not-poor]",
               "TEXT01.TXT:19:1: warning: the critique of [\"Plan\",\"Transfuse\"] marks it \"!\" (a never-event "
               "or a critical omission), but with it a learner can still score 85 (good): it must keep every "
               "total below 70 [marked-not-poor]",
               "TEXT01.TXT:20:34: warning: the critique of [\"Plan\",\"Transfuse\"] shows (-40), but its score facts "
               "give -15 when it is ordered [critique-points]"}},
        Fault{"PenaltyWithoutCritique",
              PLANT(f.replace("TEXT01.TXT",
                              "[critique, Rx, Iron, Route, IV]\n- By drip only if by mouth fails. (-20)\n", "")),
              {"CASE01.DBA:10:8: warning: ordering [\"Rx\",\"Iron\",\"Route\",\"IV\"] costs 20 points, but no "
               "critique [critique, Rx, Iron, Route, IV] tells the learner why [unexplained-penalty]"}},
        Fault{"PointsForLeavingOutThatNoCritiqueExplains",
              PLANT(f.replace("CASE01.DBA", "[\"Labs\",\"Ferritin\"],10,0", "[\"Labs\",\"Ferritin\"],10,-5")),
              {"CASE01.DBA:8:8: warning: leaving out [\"Labs\",\"Ferritin\"] gives -5 points, but no critique tells "
               "the learner why: no if_not or not_if rule on it adds an order with a critique (put the points on "
               "that order, and 0 here) [unexplained-penalty]"}},
        Fault{"PointsForLeavingOutThatAMissedOrderExplains",
              PLANT(f.replace("CASE01.DBA", "[\"Labs\",\"CBC\"],30,0", "[\"Labs\",\"CBC\"],30,-5")),
              {}},
        Fault {
          "CountWithoutCritique",
              PLANT(f.files.at("CASE01.DBA") +=
                    "rule(\"how_many\",[[\"Labs\",\"CBC\"],[\"Labs\",\"Ferritin\"]],"
                    "[\"Labs\",\"Pair\"])\nscore([\"Labs\",\"Pair\",\"qty\",\"2\"],0,0)\n";
                    f.files.at("TEXT01.TXT") +=
                    "[critique, Labs, Pair, qty, 2]\nBoth.\n[critique, Labs, Pair, qty, 0]\nNone.\n"),
          {
            "CASE01.DBA:19:6: warning: no critique [critique, Labs, Pair] with \"qty\" and the count 1: a learner "
            "with that count is not told which steps were missed [unexplained-count]"
          }
        },
        Fault{"CritiquePointsThatDisagreeWithTheScores",
              PLANT(f.replace("TEXT01.TXT", "82 g/L. (-40)", "82 g/L. (-30)")),
              {"TEXT01.TXT:20:34: warning: the critique of [\"Plan\",\"Transfuse\"] shows (-30), but its score facts "
               "give -40 when it is ordered [critique-points]"}},
        Fault{"BestAnswerFirstInEveryQuestion",
              PLANT(f.files.at("CASE01.DBA") += "available([\"Labs\",\"Ferritin\",\"When\"],[\"Now\",\"Later\"])\n"
                                                "score([\"Labs\",\"Ferritin\",\"When\",\"Now\"],5,0)\n"),
              {"CASE01.DBA:4:1: warning: in all 2 follow-up questions of the part whose answers score differently, "
               "the best-scoring answer is listed first: a learner who always takes the top answer gets every one "
               "right; list it lower in some of them [best-answer-first]"}},
        Fault{"BestAnswerFirstInOnlySomeQuestions",
              PLANT(f.files.at("CASE01.DBA") += "available([\"Labs\",\"Ferritin\",\"When\"],[\"Later\",\"Now\"])\n"
                                                "score([\"Labs\",\"Ferritin\",\"When\",\"Now\"],5,0)\n"),
              {}},
        Fault {
          "OmittedItemAboveAConflictingWrongItem",
              PLANT(f.replace("CASE01.DBA", "[\"CBC\",\"Ferritin\",\"Chart\"",
                              "[\"CBC\",\"Ferritin\",\"Guess\",\"Chart\"");
                    f.files.at("CASE01.DBA") +=
                    "score([\"Labs\",\"Guess\"],-50,0)\n"
                    "rule(\"if_any\",[[\"Labs\",\"Guess\"]],[\"Flag\",\"Guessed\"])\n"
                    "rule(\"if_all\",[[\"Labs\",\"CBC\"],[\"Flag\",\"Guessed\"]],[\"Labs\",\"Both\"])\n"
                    "score([\"Labs\",\"Both\"],0,0)\n";
                    f.files.at("TEXT01.TXT") +=
                    "[critique, Labs, Guess]\n! A guess in place of the count. (-50)\n"
                    "[critique, Labs, Both]\no Both.\n"),
          {
            "CASE01.DBA:17:1: warning: leaving out [\"Labs\",\"CBC\"] allows 55 (poor), but choosing "
            "[\"Labs\",\"Guess\"] in its place, which its critique marks wrong, only 50 (poor): an omission must "
            "cost at least as much as the worst wrong choice for the step [omission-above-wrong]",
                "TEXT01.TXT:23:1: note: the critique that marks [\"Labs\",\"Guess\"] wrong [omission-above-wrong]"
          }
        },
        Fault {
          "TwoItemsDangerousTogetherAreTwoSteps",
              PLANT(f.replace("CASE01.DBA", "[\"CBC\",\"Ferritin\",\"Chart\"",
                              "[\"CBC\",\"Ferritin\",\"Guess\",\"Chart\"");
                    f.files.at("CASE01.DBA") +=
                    "score([\"Labs\",\"Guess\"],-50,0)\n"
                    "rule(\"if_all\",[[\"Labs\",\"CBC\"],[\"Labs\",\"Guess\"]],[\"Labs\",\"Both\"])\n"
                    "score([\"Labs\",\"Both\"],0,0)\n";
                    f.files.at("TEXT01.TXT") +=
                    "[critique, Labs, Guess]\n! A needless test. (-50)\n"
                    "[critique, Labs, Both]\n! The two together harm.\n"),
          {}
        },
        Fault {
          "WrongItemOfTheSameMenuThatNoRuleTiesIsAnotherStep",
              PLANT(f.replace("CASE01.DBA", "[\"CBC\",\"Ferritin\",\"Chart\"",
                              "[\"CBC\",\"Ferritin\",\"Guess\",\"Chart\"");
                    f.files.at("CASE01.DBA") += "score([\"Labs\",\"Guess\"],-50,0)\n";
                    f.files.at("TEXT01.TXT") += "[critique, Labs, Guess]\n! A needless test. (-50)\n"),
          {}
        },
        Fault {
          "OmittedAnswerAboveAWrongAnswer",
              PLANT(f.files.at("CASE01.DBA") +=
                    "rule(\"if_not\",[[\"Rx\",\"Iron\",\"Route\",\"Oral\"]],[\"Missed\",\"Oral\"])\n"
                    "score([\"Missed\",\"Oral\"],-5,0)\n";
                    f.files.at("TEXT01.TXT") += "[critique, Missed, Oral]\n- No iron by mouth. (-5)\n"),
          {
            "CASE01.DBA:19:1: warning: leaving out [\"Rx\",\"Iron\",\"Route\",\"Oral\"] allows 85 (good), but "
            "choosing [\"Rx\",\"Iron\",\"Route\",\"IV\"] in its place, which its critique marks wrong, only "
            "65 (poor): an omission must cost at least as much as the worst wrong choice for the step "
            "[omission-above-wrong]",
                "TEXT01.TXT:17:1: note: the critique that marks [\"Rx\",\"Iron\",\"Route\",\"IV\"] wrong "
                "[omission-above-wrong]"
          }
        },
        Fault {
          "OmittedAnswerWhoseItemsAbsenceCostsAsMuchAsTheWrongOne",
              PLANT(f.files.at("CASE01.DBA") +=
                    "rule(\"if_not\",[[\"Rx\",\"Iron\",\"Route\",\"Oral\"]],[\"Missed\",\"Oral\"])\n"
                    "score([\"Missed\",\"Oral\"],-5,0)\n"
                    "rule(\"if_not\",[[\"Rx\",\"Iron\"]],[\"Missed\",\"Iron\"])\n"
                    "score([\"Missed\",\"Iron\"],-30,0)\n";
                    f.files.at("TEXT01.TXT") +=
                    "[critique, Missed, Oral]\n- No iron by mouth. (-5)\n"
                    "[critique, Missed, Iron]\n! No iron at all. (-30)\n"),
          {}
        },
        Fault{"FileNoEntryUses",
              PLANT(f.files["CASE02.DBA"] = ""),
              {"CASE02.DBA:1:1: warning: no catalogue entry or window file setting makes the program read this "
               "file [unused-file]"}}),
    CaseName{});

TEST_F(Checker, ProblemsOfEveryFileAreReportedNotOnlyTheFirst) {
  replace("CASE01.DBA", "means(", "meens(");
  replace("CASE01.DBA", "score([\"Labs\",\"CBC\"],30,0)", "score([\"Labs\",\"CBC\"],30,-99999)");
  replace("WINDOWS.DBA", "color(\"prof\",5,0,0)", "color(\"prof\",5,0)");
  const Checked c = check();
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.diagnostics, (std::vector<std::string>{
                               "CASE01.DBA:5:1: error: \"meens\" is not the name of a fact kind of this file [1107]",
                               "CASE01.DBA:7:25: error: an integer must lie in -32768 to 32767 [1101]",
                               "WINDOWS.DBA:1:1: error: no colour \"prof\" (for the review's picture) in any window "
                               "file: the program stops when it needs it [missing-colour]",
                               "WINDOWS.DBA:11:17: error: a field must be followed by \",\" [1109]"}));
}

TEST_F(Checker, BestAndWorstTotalsFollowTheRulesAndTheAnswers) {
  // The iron by vein now costs 40: the worst total falls by 20; a rule
  // that rewards the iron by mouth raises the best by 5.
  replace("CASE01.DBA", "score([\"Rx\",\"Iron\",\"Route\",\"IV\"],-20,0)",
          "score([\"Rx\",\"Iron\",\"Route\",\"IV\"],-40,0)");
  files.at("CASE01.DBA") +=
      "rule(\"if_then\",[[\"Rx\",\"Iron\",\"Route\",\"Oral\"]],[\"Rx\",\"Oral_first\"])\n"
      "score([\"Rx\",\"Oral_first\"],5,0)\n";
  const Checked c = check();
  ASSERT_FALSE(c.summaries.empty());
  EXPECT_NE(c.summaries[0].find("totals from -45 to 105;"), std::string::npos) << c.summaries[0];
}

}  // namespace

namespace {

namespace fs = std::filesystem;

class BundledCases : public testing::Test {
 protected:
  console::testing_support::TempDirectory temp;
  fs::path dir{temp.path()};
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(WARDROUND_CASES_DIR))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  }

  std::vector<std::string> errors() const { return lines_with({": error: "}); }

  std::vector<std::string> lines_with(const std::vector<std::string>& marks) const {
    std::ostringstream out;
    checker::check_directory(dir.string(), out);
    std::vector<std::string> found;
    for (const std::string& line : case_set::lines_of(out.str()))
      if (std::any_of(marks.begin(), marks.end(),
                      [&](const std::string& m) { return line.find(m) != std::string::npos; }))
        found.push_back(line);
    return found;
  }
};

// What every bundled part must show: no order marked "!" that still allows
// 70, no shotgun path that pays, every penalty and count explained and
// every critique's points those of its scores.
TEST_F(BundledCases, TeachThatNeverEventsAndShotgunPathsArePoorAndExplainEveryPoint) {
  // Findings the case authors are still clearing: none left.
  const std::vector<std::string> known{};
  EXPECT_EQ(lines_with({"[marked-not-poor]", "[shotgun-not-poor]", "[unexplained-penalty]", "[unexplained-count]",
                        "[critique-points]", "[best-answer-first]", "[omission-above-wrong]"}),
            known);
}

// Every question of a bundled part with its best-scoring answer put back
// first: the checker must see that the order gives the answers away.
TEST_F(BundledCases, WithTheBestAnswersPutBackFirstAPartIsWarned) {
  std::ostringstream err;
  const auto named = checker::load_named_part(dir.string(), 2, 1, err);
  ASSERT_TRUE(named) << err.str();
  const checker::PartFiles& part = *named->part;
  const fs::path file = dir / "CASE21.DBA";
  std::vector<std::string> lines;
  {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  int moved = 0;
  std::size_t index = 0;
  for (const kb::available& a : part.facts.facts.all<kb::available>()) {
    const int line = part.facts.line_of<kb::available>(index++);
    if (!part.model.questions.count(a.path)) continue;
    kb::NameList answers = a.items;
    const auto total = [&](const kb::Name& answer) {
      kb::NameList key = a.path;
      key.push_back(answer);
      return part.range.orders.at(key).with.value_or(-32768);
    };
    const auto best = std::max_element(answers.begin(), answers.end(),
                                       [&](const kb::Name& x, const kb::Name& y) { return total(x) < total(y); });
    if (best == answers.begin()) continue;
    std::rotate(answers.begin(), best, best + 1);
    std::string text = "available([";
    for (std::size_t i = 0; i < a.path.size(); ++i) text += (i ? ",\"" : "\"") + a.path[i] + "\"";
    text += "],[";
    for (std::size_t i = 0; i < answers.size(); ++i) text += (i ? ",\"" : "\"") + answers[i] + "\"";
    lines[static_cast<std::size_t>(line - 1)] = text + "])";
    ++moved;
  }
  EXPECT_GT(moved, 0) << "the bundled part already lists every best answer first";
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
  out.close();
  const auto found = lines_with({"[best-answer-first]"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rfind("CASE21.DBA:", 0), 0u) << found[0];
}

TEST_F(BundledCases, HaveNoErrorsAndAPlantedFaultIsFoundAtItsLine) {
  EXPECT_EQ(errors(), std::vector<std::string>{});
  // A blank line as the catalogue's second line.
  const fs::path catalogue = dir / "MEDCASE.DBA";
  std::ifstream in(catalogue, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  text.insert(text.find('\n') + 1, "\n");
  std::ofstream(catalogue, std::ios::binary) << text;
  EXPECT_EQ(errors(),
            std::vector<std::string>{"MEDCASE.DBA:2:1: error: an empty line: every line must hold one fact [1107]"});
}

}  // namespace
