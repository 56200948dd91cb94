#include "kb/fact_store.h"

#include <string_view>

namespace kb {

namespace {

std::size_t hash_of(const NameList& names) {
  std::size_t hash = names.size();
  for (const Name& name : names) hash = (hash ^ std::hash<std::string_view>{}(name)) * 0x100000001b3u;
  return hash;
}

}  // namespace

TextIndex::Slot& TextIndex::slot_of(const NameList& key, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.group == 0) return slot;
    if (slot.hash != hash) continue;
    const Group& group = groups_[slot.group - 1];
    __builtin_prefetch(group.facts.data());  // wanted next, fetched while the keys compare
    if (group.key == key) return slot;
  }
}

void TextIndex::grow() {
  slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, Slot{});
  for (std::size_t g = 0; g < groups_.size(); ++g)
    slot_of(groups_[g].key, groups_[g].hash) = Slot{groups_[g].hash, static_cast<std::uint32_t>(g + 1)};
}

void TextIndex::build(const Facts<t>& texts) {
  groups_.clear();
  slots_.clear();
  grow();
  for (const t& fact : texts) {
    const std::size_t hash = hash_of(fact.key);
    Slot* slot = &slot_of(fact.key, hash);
    if (slot->group == 0) {
      // Kept at most half full, so probes stay short.
      if (2 * (groups_.size() + 1) > slots_.size()) {
        grow();
        slot = &slot_of(fact.key, hash);
      }
      groups_.push_back(Group{fact.key, hash, {}});
      *slot = Slot{hash, static_cast<std::uint32_t>(groups_.size())};
    }
    groups_[slot->group - 1].facts.push_back(&fact);
  }
  built_ = true;
  revision_ = texts.revision();
}

const std::vector<const t*>& TextIndex::under(const Facts<t>& texts, const NameList& key) {
  if (!built_ || revision_ != texts.revision()) build(texts);
  static const std::vector<const t*> none;
  const Slot& slot = slot_of(key, hash_of(key));
  return slot.group == 0 ? none : groups_[slot.group - 1].facts;
}

void FactStore::retract_all(Group group) {
  for_each_kind([&](auto kind) {
    using K = decltype(kind);
    if (K::group == group) retract_all<K>();
  });
}

}  // namespace kb
