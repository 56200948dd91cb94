// The review: the review notice and the case author's rules, which add
// implied orders to the learner's.
#pragma once

#include "console/session.h"

namespace eval {

using console::Session;

enum class Position { front, end };

void show_review_notice(Session& s);
void apply_rules(Session& s);
void apply_rule(Session& s, const kb::Name& kind, const kb::NameLists& conditions, const kb::NameList& implied);
void imply_order(Session& s, const kb::NameList& key, Position position);
bool any_ordered(const kb::FactStore& facts, const kb::NameLists& keys);
bool all_ordered(const kb::FactStore& facts, const kb::NameLists& keys);
int count_ordered(const kb::FactStore& facts, const kb::NameLists& keys, int start);

}  // namespace eval
