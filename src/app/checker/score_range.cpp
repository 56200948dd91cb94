#include "app/checker/score_range.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>

#include "app/checker/evaluation.h"
#include "kb/key_index.h"

namespace checker {

namespace {

// A group of few choices is tried choice by choice. A larger one is first
// searched and then proved by a bounded search, which takes milliseconds
// where rules tie a few items each; where that fails (a rule that counts a
// whole menu), a group of up to tried_in_full choices is still tried in
// full, in about a third of a second, and a larger one keeps the searched
// totals, marked "about".
constexpr long long tried_first = 1 << 12;
constexpr long long tried_in_full = 1 << 16;
constexpr int search_starts = 8;
constexpr long long proof_budget = 400000;  // evaluations to prove a large group's totals: about 1.5 s

using ItemSet = std::set<std::size_t>;

// Which items each key and each rule depend on.
class Dependencies {
 public:
  Dependencies(const kb::FactStore& facts, const PartModel& model) : model_(model) {
    for (const kb::rule& r : facts.all<kb::rule>()) rules_.push_back(&r);
    for (std::size_t i = 0; i < model.items.size(); ++i) item_index_[model.items[i]] = i;
  }

  // Once per key: a part scores most orders several times.
  const ItemSet& of_key(const kb::NameList& key) {
    if (const auto known = key_memo_.find(key); known != key_memo_.end()) return known->second;
    ItemSet items;
    add_own_item(key, items);
    if (const auto by = model_.implied_by.find(key); by != model_.implied_by.end())
      for (std::size_t r : by->second) merge(items, of_rule(r));
    return key_memo_.emplace(key, std::move(items)).first->second;
  }

  // The items a rule's test and the presence of its orders depend on: the
  // items of its conditions and of those of every rule that can add one of
  // them, however far back, rules that test each other's orders included.
  ItemSet of_rule(std::size_t r) {
    if (const auto known = rule_memo_.find(r); known != rule_memo_.end()) return known->second;
    ItemSet items;
    std::set<std::size_t> seen{r};
    std::vector<std::size_t> todo{r};
    while (!todo.empty()) {
      const std::size_t q = todo.back();
      todo.pop_back();
      if (const auto known = rule_memo_.find(q); known != rule_memo_.end()) {
        merge(items, known->second);
        continue;
      }
      for (const kb::NameList& c : rules_[q]->conditions) {
        add_own_item(c, items);
        if (const auto by = model_.implied_by.find(c); by != model_.implied_by.end())
          for (std::size_t adder : by->second)
            if (seen.insert(adder).second) todo.push_back(adder);
      }
    }
    return rule_memo_[r] = items;
  }

 private:
  static void merge(ItemSet& into, const ItemSet& from) { into.insert(from.begin(), from.end()); }

  // The item an order key belongs to, when a learner can order it.
  void add_own_item(const kb::NameList& key, ItemSet& items) const {
    if (key.size() < 2 || !model_.orderable.count(key)) return;
    if (const auto it = item_index_.find({key[0], key[1]}); it != item_index_.end()) items.insert(it->second);
  }

  const PartModel& model_;
  std::vector<const kb::rule*> rules_;
  std::map<kb::NameList, std::size_t> item_index_;
  std::map<std::size_t, ItemSet> rule_memo_;
  struct KeyHash {
    std::size_t operator()(const kb::NameList& key) const { return kb::hash_of(key); }
  };
  std::unordered_map<kb::NameList, ItemSet, KeyHash> key_memo_;
};

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  std::size_t root(std::size_t i) { return parent_[i] == i ? i : parent_[i] = root(parent_[i]); }
  void join(const ItemSet& items) {
    for (std::size_t i : items) {
      used_.insert(i);
      parent_[root(i)] = root(*items.begin());
    }
  }
  const std::set<std::size_t>& used() const { return used_; }

 private:
  std::vector<std::size_t> parent_;
  std::set<std::size_t> used_;
};

struct Group {
  std::vector<std::size_t> items;  // menu order
  long long choices = 1;
};

// The ways of ordering an item that the rules cannot tell apart (they make
// the same keys that rules test or add) differ only in the points of the
// item's own scores, so one of each kind stands for all: the one with the
// most points when looking for the best total, the fewest for the worst.
struct ItemOptions {
  std::vector<const OrderWay*> most, fewest;
  std::set<kb::NameList> own;  // the item's keys no rule looks at
  struct Way {
    const OrderWay* way;
    int points;  // of the scores of own keys
  };
  std::vector<std::vector<Way>> kinds;  // every way of each kind; kind k is most[k]'s
  std::vector<int> most_own;            // the own points of most[k]
};

// The most own points of the ways of a kind that have, or lack, a key.
std::optional<int> most_points(const std::vector<ItemOptions::Way>& ways, const kb::NameList& key, bool with) {
  std::optional<int> most;
  for (const ItemOptions::Way& w : ways)
    if ((std::find(w.way->begin(), w.way->end(), key) != w.way->end()) == with && (!most || w.points > *most))
      most = w.points;
  return most;
}

std::vector<ItemOptions> item_options(const kb::FactStore& facts, const PartModel& model) {
  std::set<kb::NameList> observed;
  for (const kb::rule& r : facts.all<kb::rule>()) observed.insert(r.conditions.begin(), r.conditions.end());
  for (const auto& keys : model.rule_keys) observed.insert(keys.begin(), keys.end());
  // The scores of each key, so an item's own points are summed from the
  // scores of its own keys instead of a walk of every score per item.
  std::map<kb::NameList, std::vector<const kb::score*>> scores_of;
  for (const kb::score& sc : facts.all<kb::score>()) scores_of[sc.key].push_back(&sc);
  std::vector<ItemOptions> options;
  for (const kb::NameList& item : model.items) {
    const auto& ways = model.ways.at(item);
    ItemOptions o;
    for (const OrderWay& way : ways)
      for (const kb::NameList& key : way)
        if (!observed.count(key)) o.own.insert(key);
    std::vector<std::vector<kb::NameList>> seen_of_kind;
    std::vector<std::pair<int, int>> points;  // most, fewest own points of each kind
    for (const OrderWay& way : ways) {
      int p = 0;
      for (const kb::NameList& key : o.own) {
        const auto scores = scores_of.find(key);
        if (scores == scores_of.end()) continue;
        const bool in_way = std::find(way.begin(), way.end(), key) != way.end();
        for (const kb::score* sc : scores->second) p += in_way ? sc->if_ordered : sc->if_not_ordered;
      }
      std::vector<kb::NameList> seen;
      for (const kb::NameList& key : way)
        if (observed.count(key)) seen.push_back(key);
      std::sort(seen.begin(), seen.end());
      const auto kind = std::find(seen_of_kind.begin(), seen_of_kind.end(), seen);
      if (kind == seen_of_kind.end()) {
        seen_of_kind.push_back(std::move(seen));
        o.kinds.push_back({{&way, p}});
        o.most.push_back(&way);
        o.fewest.push_back(&way);
        points.push_back({p, p});
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(kind - seen_of_kind.begin());
      o.kinds[k].push_back({&way, p});
      auto& [most, fewest] = points[k];
      if (p > most) most = p, o.most[k] = &way;
      if (p < fewest) fewest = p, o.fewest[k] = &way;
    }
    for (const auto& [most, fewest] : points) o.most_own.push_back(most);
    options.push_back(std::move(o));
  }
  return options;
}

struct GroupResult {
  int best = 0, worst = 0;               // gains over ordering nothing
  std::vector<std::size_t> best_choice;  // per item of the group, its option towards the best
  std::vector<bool> added;               // OR over the choices tried
  bool exact = true;
  // Towards the best: the best gain with and without each key the search
  // can see in the orders after the rules, and with each item's choice.
  std::map<kb::NameList, int> with, without;
  std::vector<std::vector<std::optional<int>>> best_at;  // per item of the group, per option
};

void raise(std::optional<int>& best, int value) {
  if (!best || value > *best) best = value;
}

void raise(std::map<kb::NameList, int>& best, const kb::NameList& key, int value) {
  const auto [at, fresh] = best.emplace(key, value);
  if (!fresh && value > at->second) at->second = value;
}

// Where in a group each score and each tracked key is decided: once the
// items up to this position are chosen, whatever the later items are.
struct Decided {
  std::vector<const kb::score*> scores;
  std::vector<std::size_t> score_at;    // per score: the last position it depends on
  std::vector<std::size_t> tracked_at;  // per tracked key
  // A how_many rule gives exactly one count, between the conditions held
  // so far and those plus the undecided ones: its scores are hoped for
  // together, at the best count still open.
  struct Count {
    std::vector<kb::NameList> conditions;
    std::vector<std::size_t> condition_at;
    std::vector<int> gain;  // per count: IfOrdered - IfNotOrdered of its scores
    int base = 0;           // the IfNotOrdered of all its scores
  };
  std::vector<Count> counts;
  std::vector<bool> counted;  // per score: hoped for with its count
  // Per position: the positions whose choices decide what becomes known
  // there.
  std::vector<std::set<std::size_t>> depends;
};

class GroupSearch {
 public:
  GroupSearch(Evaluator& evaluator, const std::vector<ItemOptions>& options, int baseline, const Decided& decided)
      : evaluator_(evaluator), options_(options), baseline_(baseline), decided_(decided) {}

  // tracked: the keys whose best with and without are looked for by what
  // the orders after the rules hold.
  GroupResult run(const Group& g, const std::vector<kb::NameList>& tracked) {
    group_ = &g;
    tracked_ = &tracked;
    GroupResult result;
    for (std::size_t i = 0; i < g.items.size(); ++i) result.best_at.emplace_back(options_[g.items[i]].most.size());
    if (g.choices > tried_first) {
      for (const int sign : {+1, -1}) {
        sign_ = sign;
        bool first = true;
        search(result, first);
      }
      // Up to tried_in_full a proof may take as many evaluations as
      // trying every choice would.
      result.exact = prove(result, g.choices <= tried_in_full ? 2 * g.choices : proof_budget);
      if (result.exact || g.choices > tried_in_full) return result;
    }
    for (const int sign : {+1, -1}) {
      sign_ = sign;
      bool first = true;
      std::vector<std::size_t> choice(g.items.size(), 0);
      do note(result, choice, first);
      while (advance(choice));
    }
    result.exact = true;
    return result;
  }

 private:
  const std::vector<const OrderWay*>& options_of(std::size_t position) const {
    const ItemOptions& o = options_[group_->items[position]];
    return sign_ > 0 ? o.most : o.fewest;
  }

  // The gain of a choice, signed towards the side being looked for.
  int note(GroupResult& result, const std::vector<std::size_t>& choice, bool& first) {
    std::vector<kb::NameList> orders;
    for (std::size_t i = 0; i < choice.size(); ++i) {
      const OrderWay& way = *options_of(i)[choice[i]];
      orders.insert(orders.end(), way.begin(), way.end());
    }
    const Evaluator::Outcome o = evaluator_.evaluate(orders);
    const int gain = o.total - baseline_;
    if (sign_ > 0 && (first || gain > result.best)) result.best = gain, result.best_choice = choice;
    if (sign_ < 0 && (first || gain < result.worst)) result.worst = gain;
    if (sign_ > 0) note_towards_best(result, choice, gain);
    first = false;
    if (result.added.empty()) result.added.assign(o.added.size(), false);
    for (std::size_t r = 0; r < o.added.size(); ++r)
      if (o.added[r]) result.added[r] = true;
    return sign_ * gain;
  }

  void note_towards_best(GroupResult& result, const std::vector<std::size_t>& choice, int gain) const {
    for (std::size_t i = 0; i < choice.size(); ++i) raise(result.best_at[i][choice[i]], gain);
    for (const kb::NameList& key : *tracked_) raise(evaluator_.holds(key) ? result.with : result.without, key, gain);
  }

  bool advance(std::vector<std::size_t>& choice) const {
    for (std::size_t i = 0; i < choice.size(); ++i) {
      if (++choice[i] < options_of(i).size()) return true;
      choice[i] = 0;
    }
    return false;
  }

  // Changes one item at a time while that improves the total, from nothing
  // ordered and from a few scattered starting choices.
  void search(GroupResult& result, bool& first) {
    std::uint32_t seed = 12345;
    for (int start = 0; start < search_starts; ++start) {
      std::vector<std::size_t> choice(group_->items.size(), 0);
      if (start > 0)
        for (std::size_t i = 0; i < choice.size(); ++i)
          choice[i] = (seed = seed * 1103515245u + 12345u) / 65536 % options_of(i).size();
      int value = note(result, choice, first);
      for (bool improved = true; improved;) {
        improved = false;
        for (std::size_t i = 0; i < choice.size(); ++i) {
          std::size_t best_option = choice[i];
          for (std::size_t w = 0; w < options_of(i).size(); ++w) {
            if (w == choice[i]) continue;
            std::vector<std::size_t> trial = choice;
            trial[i] = w;
            const int v = note(result, trial, first);
            if (v > value) value = v, best_option = w, improved = true;
          }
          choice[i] = best_option;
        }
      }
    }
  }

  // What a bounded search looks for: the best (sign 1) or worst (sign -1)
  // gain, with or without a tracked key, or with one item's choice fixed.
  struct Target {
    int sign = 1;
    std::optional<std::size_t> key;  // index of a tracked key
    bool with = true;
    std::optional<std::size_t> position, option;
    std::optional<int> known;  // the best signed gain found so far
  };

  // Proves the totals the search found, or finds better ones, by trying
  // the choices item by item and leaving out every branch whose most
  // hopeful total (each undecided score at its better number) can beat
  // none of the totals looked for. False when that takes more than the
  // budget of evaluations.
  bool prove(GroupResult& result, long long budget) {
    plan_steps();
    // The worst total with the ways of fewest points, then everything else
    // with the ways of most.
    sign_ = -1;
    std::vector<Target> worst{{-1, {}, true, {}, {}, -result.worst}};
    std::vector<std::size_t> choice(group_->items.size(), 0);
    known_.assign(group_->items.size(), {});
    if (!branch(0, choice, worst, budget, 0, 0)) return false;
    result.worst = -*worst[0].known;
    sign_ = 1;
    std::vector<Target> targets{{1, {}, true, {}, {}, result.best}};
    for (std::size_t k = 0; k < tracked_->size(); ++k)
      for (const bool with : {true, false}) {
        const auto& side = with ? result.with : result.without;
        const auto found = side.find((*tracked_)[k]);
        targets.push_back({1, k, with, {}, {}, found == side.end() ? std::nullopt : std::optional<int>(found->second)});
      }
    for (std::size_t p = 0; p < group_->items.size(); ++p)
      for (std::size_t w = 0; w < result.best_at[p].size(); ++w)
        targets.push_back({1, {}, true, p, w, result.best_at[p][w]});
    known_.assign(group_->items.size(), {});  // the ways of most points now
    if (!branch(0, choice, targets, budget, 0, 0)) return false;
    if (*targets[0].known > result.best) result.best_choice = best_choice_;
    result.best = *targets[0].known;
    std::size_t t = 1;
    for (std::size_t k = 0; k < tracked_->size(); ++k)
      for (const bool with : {true, false}) {
        if (const auto& known = targets[t++].known) (with ? result.with : result.without)[(*tracked_)[k]] = *known;
      }
    for (std::size_t p = 0; p < group_->items.size(); ++p)
      for (std::size_t w = 0; w < result.best_at[p].size(); ++w) result.best_at[p][w] = targets[t++].known;
    return true;
  }

  // What becomes known at each position: the scores, tracked keys and
  // count conditions that the items up to it decide. A branch evaluates
  // and sums only these; the ones decided above keep what they had.
  struct Step {
    std::vector<std::size_t> scores;                              // every score decided there
    std::vector<std::size_t> tracked;                             // tracked keys
    std::vector<std::pair<std::size_t, std::size_t>> conditions;  // count, condition
    bool empty() const { return scores.empty() && tracked.empty() && conditions.empty(); }
  };
  // What a step found for one choice of the items it depends on; any
  // branch with the same choices there finds the same.
  struct Decision {
    int points = 0;                         // of the scores not counted
    int all = 0;                            // of all its scores, counted ones too
    std::vector<bool> tracked, conditions;  // in the order of the step's lists
  };

  void plan_steps() {
    const std::size_t n = group_->items.size();
    steps_.assign(n, {});
    open_most_.assign(n + 1, 0);
    open_fewest_.assign(n + 1, 0);
    // A total is told by its gain over ordering nothing.
    evaluator_.apply_rules({});
    nothing_points_ = 0;
    for (const kb::score* sc : decided_.scores) nothing_points_ += points_of(*sc);
    for (std::size_t i = 0; i < decided_.scores.size(); ++i) {
      const std::size_t at = decided_.score_at[i];
      steps_[at].scores.push_back(i);
      if (decided_.counted[i]) continue;
      // Open at every depth up to the one that decides it.
      const kb::score& sc = *decided_.scores[i];
      for (std::size_t d = 0; d <= at; ++d) {
        open_most_[d] += std::max(sc.if_ordered, sc.if_not_ordered);
        open_fewest_[d] += std::min(sc.if_ordered, sc.if_not_ordered);
      }
    }
    for (std::size_t k = 0; k < decided_.tracked_at.size(); ++k) steps_[decided_.tracked_at[k]].tracked.push_back(k);
    condition_holds_.clear();
    for (std::size_t c = 0; c < decided_.counts.size(); ++c) {
      const Decided::Count& count = decided_.counts[c];
      condition_holds_.emplace_back(count.conditions.size(), false);
      for (std::size_t k = 0; k < count.conditions.size(); ++k)
        steps_[count.condition_at[k]].conditions.push_back({c, k});
    }
    tracked_holds_.assign(decided_.tracked_at.size(), false);
  }

  int points_of(const kb::score& sc) const { return evaluator_.holds(sc.key) ? sc.if_ordered : sc.if_not_ordered; }

  // What the choices up to a position decide there: as an earlier branch
  // with the same choices of the items it depends on found it, or from
  // the rules played on the orders so far.
  const Decision& decision_at(std::size_t position, const std::vector<std::size_t>& choice) {
    const Step& step = steps_[position];
    std::vector<std::size_t> by;
    for (std::size_t p : decided_.depends[position]) by.push_back(choice[p]);
    auto& known = known_[position];
    if (const auto found = known.find(by); found != known.end()) return found->second;
    evaluator_.apply_rules(orders_up_to(position + 1, choice));
    Decision d;
    for (std::size_t i : step.scores) {
      const int points = points_of(*decided_.scores[i]);
      d.all += points;
      if (!decided_.counted[i]) d.points += points;
    }
    for (std::size_t k : step.tracked) d.tracked.push_back(evaluator_.holds((*tracked_)[k]));
    for (const auto& [c, k] : step.conditions)
      d.conditions.push_back(evaluator_.holds(decided_.counts[c].conditions[k]));
    return known.emplace(std::move(by), std::move(d)).first->second;
  }

  // Notes what a position decides; the points of its scores are added to
  // decided (those not counted) and to all.
  void decide(std::size_t position, const std::vector<std::size_t>& choice, int& decided, int& all) {
    const Step& step = steps_[position];
    if (step.empty()) return;
    const Decision& d = decision_at(position, choice);
    decided += d.points;
    all += d.all;
    for (std::size_t j = 0; j < step.tracked.size(); ++j) tracked_holds_[step.tracked[j]] = d.tracked[j];
    for (std::size_t j = 0; j < step.conditions.size(); ++j) {
      const auto [c, k] = step.conditions[j];
      condition_holds_[c][k] = d.conditions[j];
    }
  }

  bool compatible(const Target& t, std::size_t depth, const std::vector<std::size_t>& choice) const {
    if (t.key && decided_.tracked_at[*t.key] < depth && tracked_holds_[*t.key] != t.with) return false;
    return !t.position || *t.position >= depth || choice[*t.position] == t.option;
  }

  std::vector<kb::NameList> orders_up_to(std::size_t depth, const std::vector<std::size_t>& choice) const {
    std::vector<kb::NameList> orders;
    for (std::size_t i = 0; i < depth; ++i) {
      const OrderWay& way = *options_of(i)[choice[i]];
      orders.insert(orders.end(), way.begin(), way.end());
    }
    return orders;
  }

  // decided: the points of the scores decided above this depth that are
  // not counted; all: of every score decided above it.
  bool branch(std::size_t depth, std::vector<std::size_t>& choice, std::vector<Target>& targets, long long& budget,
              int decided, int all) {
    if (--budget < 0) return false;
    if (depth > 0) decide(depth - 1, choice, decided, all);
    if (depth == choice.size()) {
      const int gain = all - nothing_points_;
      for (Target& t : targets) {
        if (!compatible(t, depth, choice) || (t.known && t.sign * gain <= *t.known)) continue;
        t.known = t.sign * gain;
        if (&t == &targets.front() && t.sign > 0) best_choice_ = choice;
      }
      return true;
    }
    // The highest gain, and the highest negated gain.
    int hope_up = decided + open_most_[depth] - baseline_, hope_down = baseline_ - decided - open_fewest_[depth];
    for (std::size_t c = 0; c < decided_.counts.size(); ++c) {
      const Decided::Count& count = decided_.counts[c];
      std::size_t low = 0, open = 0;
      for (std::size_t k = 0; k < count.conditions.size(); ++k)
        if (count.condition_at[k] >= depth)
          ++open;
        else if (condition_holds_[c][k])
          ++low;
      const auto from = count.gain.begin() + static_cast<long>(low), to = from + static_cast<long>(open) + 1;
      hope_up += count.base + *std::max_element(from, to);
      hope_down -= count.base + *std::min_element(from, to);
    }
    const bool hopeless = std::none_of(targets.begin(), targets.end(), [&](const Target& t) {
      return compatible(t, depth, choice) && (!t.known || (t.sign > 0 ? hope_up : hope_down) > *t.known);
    });
    if (hopeless) return true;
    for (std::size_t w = 0; w < options_of(depth).size(); ++w) {
      choice[depth] = w;
      if (!branch(depth + 1, choice, targets, budget, decided, all)) return false;
    }
    return true;
  }

  Evaluator& evaluator_;
  const std::vector<ItemOptions>& options_;
  int baseline_;
  const Decided& decided_;
  std::vector<std::size_t> best_choice_;            // the bounded search's way to a better best
  std::vector<Step> steps_;                         // per position
  std::vector<int> open_most_, open_fewest_;        // per depth: the best and worst points of the scores still open
  std::vector<bool> tracked_holds_;                 // per tracked key, once decided on the current path
  std::vector<std::vector<bool>> condition_holds_;  // per count and condition, likewise
  std::vector<std::map<std::vector<std::size_t>, Decision>> known_;  // per position: by the choices it depends on
  int nothing_points_ = 0;                                           // of the scores, with nothing ordered
  int sign_ = 1;
  const Group* group_ = nullptr;
  const std::vector<kb::NameList>* tracked_ = nullptr;
};

std::vector<Group> groups_of(const kb::FactStore& facts, const PartModel& model,
                             const std::vector<ItemOptions>& options, Dependencies& deps) {
  UnionFind groups(model.items.size());
  for (const kb::score& s : facts.all<kb::score>()) groups.join(deps.of_key(s.key));
  for (std::size_t r = 0; r < model.rule_keys.size(); ++r) {
    ItemSet items = deps.of_rule(r);
    for (const kb::NameList& key : model.rule_keys[r]) {
      const ItemSet& more = deps.of_key(key);
      items.insert(more.begin(), more.end());
    }
    groups.join(items);
  }
  std::map<std::size_t, Group> by_root;
  for (std::size_t i : groups.used()) {
    Group& g = by_root[groups.root(i)];
    g.items.push_back(i);
    g.choices = std::min(g.choices * static_cast<long long>(options[i].most.size()), tried_in_full + 1);
  }
  std::vector<Group> list;
  for (auto& [root, g] : by_root) list.push_back(std::move(g));
  return list;
}

// The orders of a way as the replay takes them: an answer key stands for
// its item and the answers above it.
void add_replay_orders(const OrderWay& way, std::vector<kb::NameList>& orders) {
  for (std::size_t i = 0; i < way.size(); ++i) {
    const bool extended = i + 1 < way.size() && way[i + 1].size() > way[i].size() &&
                          std::equal(way[i].begin(), way[i].end(), way[i + 1].begin());
    if (!extended) orders.push_back(way[i]);
  }
}

// The order in which a bounded search chooses a large group's items: each
// next the one that decides the most points, so that hopeless branches
// show early.
void order_for_proof(Group& g, const std::vector<const kb::score*>& scores, Dependencies& deps) {
  std::vector<ItemSet> depends;
  for (const kb::score* sc : scores) depends.push_back(deps.of_key(sc->key));
  ItemSet chosen;
  std::vector<std::size_t> order;
  std::vector<std::size_t> left = g.items;
  while (!left.empty()) {
    auto best = left.begin();
    long long best_weight = -1;
    for (auto it = left.begin(); it != left.end(); ++it) {
      long long weight = 0;
      for (std::size_t i = 0; i < scores.size(); ++i) {
        const ItemSet& d = depends[i];
        if (!d.count(*it)) continue;
        const bool decides =
            std::all_of(d.begin(), d.end(), [&](std::size_t x) { return x == *it || chosen.count(x); });
        const long long spread = std::abs(scores[i]->if_ordered - scores[i]->if_not_ordered);
        weight += decides ? spread * 1000 : 1;
      }
      if (weight > best_weight) best_weight = weight, best = it;
    }
    chosen.insert(*best);
    order.push_back(*best);
    left.erase(best);
  }
  g.items = order;
}

// The how_many rules of a group whose counts no other rule adds.
template <class LastPosition>
void add_counts(const kb::FactStore& facts, const PartModel& model, const std::vector<bool>& rules, Dependencies& deps,
                const LastPosition& last_position, Decided& decided) {
  decided.counted.assign(decided.scores.size(), false);
  std::size_t r = 0;
  for (const kb::rule& rule : facts.all<kb::rule>()) {
    const std::size_t index = r++;
    if (!rules[index] || rule.kind != "how_many" || model.rule_keys[index].empty()) continue;
    const auto& keys = model.rule_keys[index];
    if (std::any_of(keys.begin(), keys.end(), [&](const kb::NameList& k) { return model.implied_by.at(k).size() > 1; }))
      continue;
    Decided::Count count{{rule.conditions.begin(), rule.conditions.end()}, {}, std::vector<int>(keys.size(), 0), 0};
    for (const kb::NameList& c : rule.conditions) count.condition_at.push_back(last_position(deps.of_key(c)));
    for (std::size_t i = 0; i < decided.scores.size(); ++i) {
      const auto n = std::find(keys.begin(), keys.end(), decided.scores[i]->key);
      if (n == keys.end()) continue;
      decided.counted[i] = true;
      count.gain[static_cast<std::size_t>(n - keys.begin())] +=
          decided.scores[i]->if_ordered - decided.scores[i]->if_not_ordered;
      count.base += decided.scores[i]->if_not_ordered;
    }
    decided.counts.push_back(std::move(count));
  }
}

// Every key the learner's orders or the rules can make, once each.
std::vector<kb::NameList> all_order_keys(const PartModel& model) {
  std::set<kb::NameList> keys = model.orderable;
  for (const auto& [key, rules] : model.implied_by) keys.insert(key);
  return {keys.begin(), keys.end()};
}

}  // namespace

ScoreRange score_range(const kb::FactStore& facts, const PartModel& model) {
  Evaluator evaluator(facts);
  const Evaluator::Outcome nothing = evaluator.evaluate({});
  std::set<kb::NameList> present_for_nothing;
  for (const kb::NameList& key : all_order_keys(model))
    if (evaluator.holds(key)) present_for_nothing.insert(key);
  ScoreRange range;
  range.best = range.worst = nothing.total;
  range.rule_adds.assign(model.rule_keys.size(), -1);

  std::vector<const OrderWay*> chosen;
  for (const kb::NameList& item : model.items) chosen.push_back(&model.ways.at(item).front());
  Dependencies deps(facts, model);
  const std::vector<ItemOptions> options = item_options(facts, model);
  std::vector<Group> groups = groups_of(facts, model, options, deps);
  std::map<std::size_t, std::size_t> group_of_item;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t i : groups[g].items) group_of_item[i] = g;

  // The item whose own key this is (one no rule looks at), if it is one:
  // its best totals follow from the best of each choice of its item.
  std::map<kb::NameList, std::size_t> item_index;
  for (std::size_t i = 0; i < model.items.size(); ++i) item_index[model.items[i]] = i;
  const auto own_item = [&](const kb::NameList& key) -> std::optional<std::size_t> {
    if (key.size() < 2 || !model.orderable.count(key)) return std::nullopt;
    const std::size_t i = item_index.at({key[0], key[1]});
    return options[i].own.count(key) ? std::optional<std::size_t>(i) : std::nullopt;
  };
  const std::vector<kb::NameList> keys = all_order_keys(model);
  std::map<kb::NameList, ItemSet> items_of_key;
  std::vector<std::vector<kb::NameList>> tracked(groups.size());
  for (const kb::NameList& key : keys) {
    const ItemSet& items = items_of_key[key] = deps.of_key(key);
    if (items.empty() || own_item(key)) continue;
    if (const auto g = group_of_item.find(*items.begin()); g != group_of_item.end()) tracked[g->second].push_back(key);
  }

  // Each group is played with only the rules and scores its items can
  // change, and the rules that hold or fail whatever is ordered.
  std::vector<std::vector<bool>> rules_of(groups.size(), std::vector<bool>(model.rule_keys.size(), false));
  for (std::size_t r = 0; r < model.rule_keys.size(); ++r) {
    ItemSet items = deps.of_rule(r);
    for (const kb::NameList& key : model.rule_keys[r]) {
      const ItemSet& more = deps.of_key(key);
      items.insert(more.begin(), more.end());
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
      rules_of[g][r] = items.empty() || group_of_item.at(*items.begin()) == g;
  }
  std::vector<std::vector<const kb::score*>> scores_of(groups.size());
  for (const kb::score& s : facts.all<kb::score>()) {
    const ItemSet& items = deps.of_key(s.key);
    if (items.empty()) continue;
    if (const auto g = group_of_item.find(*items.begin()); g != group_of_item.end()) scores_of[g->second].push_back(&s);
  }
  std::vector<GroupResult> results;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    Group& g = groups[index];
    if (g.choices > tried_first) order_for_proof(g, scores_of[index], deps);
    Evaluator of_group(facts, rules_of[index], scores_of[index]);
    const int baseline = of_group.evaluate({}).total;
    Decided decided{scores_of[index], {}, {}, {}, {}, std::vector<std::set<std::size_t>>(g.items.size())};
    std::map<std::size_t, std::size_t> position;
    for (std::size_t p = 0; p < g.items.size(); ++p) position[g.items[p]] = p;
    const auto last_position = [&](const ItemSet& items) {
      std::size_t last = 0;
      for (std::size_t i : items) last = std::max(last, position.at(i));
      for (std::size_t i : items) decided.depends[last].insert(position.at(i));
      return last;
    };
    for (const kb::score* sc : decided.scores) decided.score_at.push_back(last_position(deps.of_key(sc->key)));
    for (const kb::NameList& key : tracked[index]) decided.tracked_at.push_back(last_position(items_of_key.at(key)));
    add_counts(facts, model, rules_of[index], deps, last_position, decided);
    GroupSearch search(of_group, options, baseline, decided);
    results.push_back(search.run(g, tracked[index]));
    const GroupResult& r = results.back();
    range.best += r.best;
    range.worst += r.worst;
    range.exact = range.exact && r.exact;
    for (std::size_t k = 0; k < g.items.size() && k < r.best_choice.size(); ++k)
      chosen[g.items[k]] = options[g.items[k]].most[r.best_choice[k]];
  }
  // A rule depends on the items of one group, or on none.
  for (std::size_t rule = 0; rule < model.rule_keys.size(); ++rule) {
    ItemSet items = deps.of_rule(rule);
    for (const kb::NameList& key : model.rule_keys[rule]) {
      const ItemSet& more = deps.of_key(key);
      items.insert(more.begin(), more.end());
    }
    if (items.empty()) {
      range.rule_adds[rule] = rule < nothing.added.size() && nothing.added[rule];
      continue;
    }
    const GroupResult& r = results[group_of_item.at(*items.begin())];
    if (r.exact) range.rule_adds[rule] = rule < r.added.size() && r.added[rule];
  }
  // With and without each order only the order's own group changes.
  for (const kb::NameList& key : keys) {
    OrderBest& b = range.orders[key];
    const ItemSet& items = items_of_key.at(key);
    const auto g = items.empty() ? group_of_item.end() : group_of_item.find(*items.begin());
    if (items.empty()) {  // the rules decide it the same way whatever is ordered
      (present_for_nothing.count(key) ? b.with : b.without) = range.best;
    } else if (g == group_of_item.end()) {  // an item whose orders change no total
      b.with = b.without = range.best;
    } else {
      const GroupResult& r = results[g->second];
      const int others = range.best - r.best;
      b.exact = r.exact;
      if (const auto item = own_item(key)) {
        const auto& in_group = groups[g->second].items;
        const std::size_t at =
            static_cast<std::size_t>(std::find(in_group.begin(), in_group.end(), *item) - in_group.begin());
        const ItemOptions& o = options[*item];
        for (std::size_t k = 0; k < o.kinds.size(); ++k) {
          if (!r.best_at[at][k]) continue;
          const int rest = others + *r.best_at[at][k] - o.most_own[k];
          if (const auto p = most_points(o.kinds[k], key, true)) raise(b.with, rest + *p);
          if (const auto p = most_points(o.kinds[k], key, false)) raise(b.without, rest + *p);
        }
      } else {
        if (const auto w = r.with.find(key); w != r.with.end()) b.with = others + w->second;
        if (const auto w = r.without.find(key); w != r.without.end()) b.without = others + w->second;
      }
    }
  }
  // Items no rule or score ties to anything else: the best of their own.
  for (std::size_t i = 0; i < model.items.size(); ++i)
    if (!group_of_item.count(i)) chosen[i] = options[i].most.front();
  for (const OrderWay* way : chosen) add_replay_orders(*way, range.best_orders);
  return range;
}

}  // namespace checker
