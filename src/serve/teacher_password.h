// The teacher's password: kept only as an Argon2id hash (libsodium), made by
// `wardround-serve --hash-password` and checked at each sign-in.
#pragma once

#include <optional>
#include <string>

namespace serve {

// The hash of a password, to keep in the file --teacher-password-file names;
// nothing when it could not be made.
std::optional<std::string> hash_teacher_password(const std::string& password);

// Whether `hash` is a whole Argon2id hash string, as --hash-password makes.
bool teacher_password_hash_valid(const std::string& hash);

// Whether `password` is the one `hash` was made from. A hash that is not
// one of ours never matches.
bool teacher_password_matches(const std::string& hash, const std::string& password);

}  // namespace serve
