/*
 * Folds a publisher's deny list and the names put to it into one common form, compares the two,
 * and makes names from a keyed hash of the player id. DenyWords::parse() and denies() both go
 * through folded(), so a change to the folding reaches both sides. checkDisplayName() vets a raw
 * name, while shownName() tests the stored one again, so a word added to the list later also hides
 * a name kept earlier.
 */
#include "core/names.h"

#include <sodium.h>

#include <cctype>

namespace zaqora {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Look-alike digits read as the letters they stand for. '1' stays as it is: it stands for both
// 'i' and 'l', which the comparison below allows.
char folded(char c) {
  switch (c) {
    case '0': return 'o';
    case '3': return 'e';
    case '4': return 'a';
    case '5': return 's';
    case '7': return 't';
    case '8': return 'b';
    default: return lower(c);
  }
}

// The sides are not interchangeable: '1' is open to two readings only in the name, since parse()
// has already settled a '1' in an entry as 'i'.
bool sameLetter(char text, char word) {
  return text == word || (text == '1' && (word == 'i' || word == 'l'));
}

// A deny-list entry as matched: folded letters, and whether it counts only as a whole word.
constexpr char kWholeOnly = '=';
constexpr std::size_t kShortWord = 3;

// The same key and id give the same bytes, so a made name stays the same without being stored.
// defaultDisplayName() uses bytes 0 to 2 and friendlyName() bytes 8 and 9.
std::array<unsigned char, 16> keyedHash(const NameKey& key, std::string_view playerId) {
  std::array<unsigned char, 16> out{};
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(playerId.data()),
                     playerId.size(), key.data(), key.size());
  return out;
}

// The symbols of the service's ids: no i, l, o or u, so no four of them spell a rude word.
constexpr std::string_view kSymbols = "0123456789abcdefghjkmnpqrstvwxyz";

// 32 words here and 32 below make 1024 pairs, so players can share a name. Adding, removing or
// moving a word can change names players already have.
constexpr std::string_view kAdjectives[] = {
    "Sunny",  "Happy",  "Brave",   "Clever", "Gentle", "Jolly",  "Lucky",   "Merry",
    "Swift",  "Bright", "Cosy",    "Curious", "Daring", "Eager",  "Fluffy",  "Friendly",
    "Giggly", "Kind",   "Lively",  "Mighty", "Nimble", "Plucky", "Bouncy",  "Quiet",
    "Rosy",   "Silly",  "Snappy",  "Sparkly", "Speedy", "Sweet",  "Tiny",    "Zippy"};
constexpr std::string_view kAnimals[] = {
    "Otter",  "Panda",  "Koala",   "Bunny",  "Kitten",   "Puppy",    "Fox",    "Owl",
    "Penguin", "Dolphin", "Turtle", "Hedgehog", "Squirrel", "Badger", "Beaver", "Duckling",
    "Lamb",   "Pony",   "Seal",    "Tiger",  "Lion",     "Zebra",    "Giraffe", "Hippo",
    "Llama",  "Moose",  "Robin",   "Sparrow", "Frog",    "Whale",    "Goat",   "Wombat"};

}  // namespace

DenyWords DenyWords::parse(std::string_view text) {
  DenyWords out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string word;
    if (line.front() == kWholeOnly) {
      word.push_back(kWholeOnly);
      line.remove_prefix(1);
    }
    // Whatever is not a letter or digit is dropped, which also removes trailing blanks and the
    // '\r' of a Windows line ending.
    for (const char c : line) {
      if (!isNameChar(c)) continue;
      const char f = folded(c);
      word.push_back(f == '1' ? 'i' : f);
    }
    if (word.empty()) continue;
    const std::size_t letters = word.size() - (word.front() == kWholeOnly ? 1 : 0);
    // A lone '=' must not be kept: with no letters to compare, denies() would match it at once and
    // compute the end of the match as s - 1.
    if (letters == 0) continue;
    // Three letters or fewer get the mark here, so "ass" is kept as "=ass" and denies() need not
    // look at lengths.
    if (letters <= kShortWord && word.front() != kWholeOnly) word.insert(word.begin(), kWholeOnly);
    out.words_.push_back(std::move(word));
  }
  return out;
}

bool DenyWords::denies(std::string_view name) const {
  // The name's letters and digits, folded, each with the number of the word it belongs to.
  std::string letters;
  std::vector<int> wordOf;
  int word = 0;
  bool inWord = false;
  for (const char c : name) {
    if (!isNameChar(c)) {
      if (inWord) ++word;
      inWord = false;
      continue;
    }
    inWord = true;
    letters.push_back(folded(c));
    wordOf.push_back(word);
  }
  const std::size_t n = letters.size();
  const auto startsWord = [&](std::size_t i) { return i == 0 || wordOf[i - 1] != wordOf[i]; };
  const auto endsWord = [&](std::size_t i) { return i + 1 == n || wordOf[i + 1] != wordOf[i]; };
  for (const std::string& entry : words_) {
    const bool wholeOnly = entry.front() == kWholeOnly;
    const std::string_view w = std::string_view(entry).substr(wholeOnly ? 1 : 0);
    // In "Lucas Smith" the entry "ass" fits letters 3 to 5, but these lie in words 0 and 1 and
    // letter 3 does not start a word, so it does not count. Written as a sum, the bound also holds
    // for an entry longer than the name, where n - w.size() would wrap.
    for (std::size_t s = 0; s + w.size() <= n; ++s) {
      std::size_t k = 0;
      while (k < w.size() && sameLetter(letters[s + k], w[k])) ++k;
      if (k < w.size()) continue;
      const std::size_t e = s + w.size() - 1;
      const bool whole = startsWord(s) && endsWord(e);
      // Inside one word of the name a long entry counts anywhere; across words, or for a short
      // or whole-word entry, only a match that covers whole words of the name counts.
      if (whole || (!wholeOnly && wordOf[s] == wordOf[e])) return true;
    }
  }
  return false;
}

Result<std::string> checkDisplayName(std::string_view raw, const DenyWords& deny) {
  const auto first = raw.find_first_not_of(' ');
  if (first == std::string_view::npos) return Error{"name must have 3 to 16 characters"};
  const auto last = raw.find_last_not_of(' ');
  const std::string_view name = raw.substr(first, last - first + 1);
  if (name.size() < 3 || name.size() > 16) return Error{"name must have 3 to 16 characters"};
  for (const char c : name) {
    const bool ok = isNameChar(c) || c == ' ' || c == '-' || c == '_';
    if (!ok) return Error{"name may hold only letters, digits, spaces, '-' and '_'"};
  }
  if (deny.denies(name)) return Error{"name is not allowed on the board"};
  return std::string(name);
}

std::string defaultDisplayName(const NameKey& key, std::string_view playerId) {
  const auto h = keyedHash(key, playerId);
  // Of these 24 bits the four symbols take the lower 20, five each from the bottom up: bits = 33
  // gives 1, 1, 0, 0 and so "Player 1100". That is about a million names, so two players may get
  // the same one.
  const std::uint32_t bits = (std::uint32_t(h[0]) << 16) | (std::uint32_t(h[1]) << 8) | h[2];
  std::string out = "Player ";
  for (int i = 0; i < 4; ++i) out.push_back(kSymbols[(bits >> (5 * i)) & 31]);
  return out;
}

std::string friendlyName(const NameKey& key, std::string_view playerId) {
  const auto h = keyedHash(key, playerId);
  const auto& adjective = kAdjectives[h[8] % std::size(kAdjectives)];
  const auto& animal = kAnimals[h[9] % std::size(kAnimals)];
  return std::string(adjective) + " " + std::string(animal);
}

std::string shownName(const NameKey& key, const DenyWords& deny, std::string_view playerId,
                      std::string_view stored, bool childrensBoard) {
  if (childrensBoard) return friendlyName(key, playerId);
  if (stored.empty() || deny.denies(stored)) return defaultDisplayName(key, playerId);
  return std::string(stored);
}

}  // namespace zaqora
