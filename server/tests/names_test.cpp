// Display names: the rules a chosen name meets, what the deny list catches and what it must let
// through, and the names the service makes itself from its key.
#include "core/names.h"

#include <gtest/gtest.h>

#include <set>

#include "core/starter_files.h"

namespace zaqora {
namespace {

TEST(DisplayNames, TrimmedLettersDigitsSpacesDashesAndUnderscores) {
  const auto deny = DenyWords::parse("# words kept off the board\n  Rude \n\nBADword\r\n");
  EXPECT_EQ(deny.size(), 2u);
  const struct {
    const char* raw;
    const char* name;   // what is kept, or nullptr
    const char* error;  // else the reason
  } cases[] = {
      {"  Ada Lovelace ", "Ada Lovelace", nullptr},
      {"x_y-2", "x_y-2", nullptr},
      {"ab", nullptr, "name must have 3 to 16 characters"},
      {"   ab   ", nullptr, "name must have 3 to 16 characters"},
      {"seventeen chars!!", nullptr, "name must have 3 to 16 characters"},
      {"a<b>c", nullptr, "name may hold only letters, digits, spaces, '-' and '_'"},
      {"verYRUDEone", nullptr, "name is not allowed on the board"},
      {"bad-word", nullptr, "name is not allowed on the board"},
  };
  for (const auto& c : cases) {
    const auto checked = checkDisplayName(c.raw, deny);
    if (c.name) {
      ASSERT_TRUE(checked) << c.raw << ": " << checked.error();
      EXPECT_EQ(*checked, c.name);
    } else {
      ASSERT_FALSE(checked) << c.raw;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(DenyList, CatchesSpacedSeparatedAndLookAlikeSpellings) {
  const auto deny = DenyWords::parse("bad\nnazi\nshit\n=dick\nass\nasshole\n1488\n");
  const struct {
    const char* name;
    bool denied;
  } cases[] = {
      // Caught: case, separators, spaces, look-alike digits, inside a longer word.
      {"BAD", true},
      {"b a d", true},
      {"b-a-d", true},
      {"b_a_d", true},
      {"b4d", true},
      {"B 4 D guy", true},
      {"Nazi", true},
      {"n4z1", true},
      {"Shithead", true},
      {"5h1t", true},
      {"s h i t", true},
      {"sh it", true},
      {"Big Dick", true},
      {"Big Ass", true},
      {"a s s", true},
      {"Assholes", true},
      {"a55h0le", true},
      {"14 88", true},
      // Let through: a short word inside an ordinary one, a word found only across a space
      // within two ordinary words, and whole-word entries inside longer names.
      {"Lucas Smith", false},
      {"Ana Zion", false},
      {"Bass Player", false},
      {"Class Act", false},
      {"Dickson", false},
      {"Sus Hit", false},
      {"Badger", false},  // a word of three letters counts only whole
      {"Bad Ger", true},
  };
  for (const auto& c : cases) EXPECT_EQ(deny.denies(c.name), c.denied) << c.name;
}

TEST(DenyList, TheStarterListRefusesWhatPlayersTriedAndLetsOrdinaryNamesBe) {
  const auto deny = DenyWords::parse(starterDenyList());
  EXPECT_GT(deny.size(), 100u);
  EXPECT_LT(deny.size(), 400u);
  for (const char* name : {"Shithead", "fuck", "FuckYou", "asshole", "Nazi", "F u c k", "fvck",
                           "b1tch", "Big Ass", "n1gger", "Cuntface", "Dick Head", "k y s"})
    EXPECT_TRUE(deny.denies(name)) << name;
  for (const char* name : {"Ada Lovelace", "Lucas Smith", "Dickson", "Hancock", "Peacocks",
                           "Bass Player", "Therapist", "Scrap Heap", "Grape Juice", "Spicy Taco",
                           "Raccoon", "Arsenal Fan", "Titan", "Cumbria", "Nigel", "Torpedo",
                           "Debugger", "Analyst", "Essex Girl", "Class Act", "Sussex"})
    EXPECT_FALSE(deny.denies(name)) << name;
}

TEST(ServiceNames, DefaultAndFriendlyNamesComeFromTheKeyNotFromTheId) {
  NameKey key{};
  key[0] = 1;
  NameKey other{};
  other[0] = 2;
  const std::string id = "zk_0123456789abcdefghjk";
  const auto name = defaultDisplayName(key, id);
  ASSERT_EQ(name.size(), 11u);
  EXPECT_EQ(name.substr(0, 7), "Player ");
  EXPECT_EQ(name, defaultDisplayName(key, id)) << "the same player keeps the same name";
  EXPECT_NE(name, "Player ghjk");
  // Another key names the players otherwise, and players are told apart.
  std::set<std::string> withKey, withOther, friendly;
  for (int i = 0; i < 200; ++i) {
    const std::string p = "zk_" + std::to_string(1000000 + i) + "abcdefghjkmn";
    withKey.insert(defaultDisplayName(key, p));
    withOther.insert(defaultDisplayName(other, p));
    friendly.insert(friendlyName(key, p));
  }
  EXPECT_GT(withKey.size(), 190u);
  EXPECT_NE(withKey, withOther);
  EXPECT_GT(friendly.size(), 150u);
  const auto sunny = friendlyName(key, id);
  EXPECT_NE(sunny.find(' '), std::string::npos);
  EXPECT_EQ(sunny, friendlyName(key, id));
}

TEST(ServiceNames, ABoardShowsTheChosenNameUnlessDeniedAndOnlyFriendlyNamesToChildren) {
  NameKey key{};
  const auto deny = DenyWords::parse("rude\n");
  const std::string id = "zk_aaaaaaaaaaaaaaaaaaaa";
  EXPECT_EQ(shownName(key, deny, id, "Ada", false), "Ada");
  EXPECT_EQ(shownName(key, deny, id, "", false), defaultDisplayName(key, id));
  // A name denied after it was set shows as the default from then on.
  EXPECT_EQ(shownName(key, deny, id, "So Rude", false), defaultDisplayName(key, id));
  EXPECT_EQ(shownName(key, deny, id, "Ada", true), friendlyName(key, id));
  EXPECT_EQ(shownName(key, deny, id, "", true), friendlyName(key, id));
}

}  // namespace
}  // namespace zaqora
