#include "serve/typed_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace serve {

namespace {

struct SpoofCloser {
  void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// One checker for the whole server: ICU allows checks from any thread on
// a checker that is no longer being configured.
const USpoofChecker& spoof_checker() {
  static const std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCloser> made(uspoof_open(&status));
    // Latin with one other script, never Cyrillic or Greek, which hold
    // the look-alikes of Latin letters; repeated marks that hide.
    uspoof_setRestrictionLevel(made.get(), USPOOF_MODERATELY_RESTRICTIVE);
    uspoof_setChecks(made.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS, &status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
    return made;
  }();
  return *checker;
}

const icu::Normalizer2& nfkc_casefold() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU normaliser: ") + u_errorName(status));
  return *normalizer;
}

// A character that shows nothing, or changes how the text around it is
// shown or ordered.
bool unseen(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
    return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    default: return false;
  }
}

}  // namespace

std::string name_key(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString folded = nfkc_casefold().normalize(icu::UnicodeString::fromUTF8(name), status);
  if (U_FAILURE(status)) return name;
  icu::UnicodeString key;
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    if (!u_isUWhiteSpace(c)) key.append(c);
    i += U16_LENGTH(c);
  }
  std::string text;
  key.toUTF8String(text);
  return text;
}

std::string name_problem(const std::string& name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return "A name must be text (UTF-8).";
    if (c != ' ' && unseen(c))
      return "A name may not hold invisible characters or characters that change the direction of the text.";
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t found = uspoof_checkUTF8(&spoof_checker(), name.data(), length, nullptr, &status);
  if (U_FAILURE(status)) return "That name cannot be read as text.";
  if (found & USPOOF_INVISIBLE)
    return "A name may not hold invisible characters or characters that change the direction of the text.";
  if (found & (USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS))
    return "A name may not mix letters or digits of different alphabets: type it all in one.";
  return "";
}

std::string name_skeleton(const std::string& key) {
  UErrorCode status = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(key.size());
  std::string skeleton(key.size() * 4 + 16, '\0');
  int32_t made = uspoof_getSkeletonUTF8(&spoof_checker(), 0, key.data(), length, skeleton.data(),
                                        static_cast<int32_t>(skeleton.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    skeleton.assign(static_cast<std::size_t>(made) + 1, '\0');
    made = uspoof_getSkeletonUTF8(&spoof_checker(), 0, key.data(), length, skeleton.data(),
                                  static_cast<int32_t>(skeleton.size()), &status);
  }
  if (U_FAILURE(status)) return key;
  skeleton.resize(static_cast<std::size_t>(made));
  return skeleton;
}

}  // namespace serve
