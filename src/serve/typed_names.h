// Names typed at sign-in, compared as people read them (ICU): two names
// are one learner when they are the same after NFKC normalisation and
// case folding, with blanks left out; a name is refused when it holds
// characters that cannot be seen or that turn the text around, or mixes
// scripts as a forged name does; two names that look alike (the same
// UTS #39 skeleton) cannot both be in a class.
#pragma once

#include <string>

namespace serve {

// What two names are compared by: "Grace Hopper", "grace  hopper" and
// "ＧＲＡＣＥ HOPPER" have the same key. `name` is valid UTF-8.
std::string name_key(const std::string& name);

// Why `name` cannot be a learner's (for the learner to read), or empty when
// it can: an invisible character (zero-width space, soft hyphen, joiners,
// variation selectors, ...), a control or direction-changing character,
// one that is unassigned or for private use, a pile of repeated marks, or
// letters of scripts that are not used together (a Cyrillic "А" among
// Latin letters).
std::string name_problem(const std::string& name);

// The skeleton of a key: keys with the same skeleton look alike ("alice"
// and "аlice" with a Cyrillic а, "rn" and "m").
std::string name_skeleton(const std::string& key);

}  // namespace serve
