// The host's text: which locale names UTF-8, where a UTF-8 character is one,
// and the code-page character the screen shows for it.
#include "platform/console/host_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The three variables as a case sets them, put back afterwards.
class Locale {
 public:
  Locale(const char* all, const char* ctype, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }
  ~Locale() {
    for (auto& [name, value] : saved_)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }

 private:
  void Set(const char* name, const char* value) {
    const char* was = std::getenv(name);
    saved_.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(HostText, TheFirstLocaleVariableSetDecides) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, "C.UTF-8", "C", true},
      {"C", "C.UTF-8", "en_US.UTF-8", false},
      {"POSIX", nullptr, nullptr, false},
      {"", nullptr, "sv_SE.UTF-8", true},  // an empty one is not set
      {nullptr, "en_GB.ISO-8859-1", "en_US.UTF-8", false},
  };
  for (const auto& c : cases) {
    Locale l(c.all, c.ctype, c.lang);
    EXPECT_EQ(wm::HostIsUtf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                        << " " << (c.lang ? c.lang : "-");
  }
}

TEST(HostText, WhereAUtf8CharacterOfSeveralBytesIs) {
  const struct {
    std::string text;
    std::size_t length;
  } cases[] = {
      {"a", 0},
      {"\xc3\xb8", 2},              // ø
      {"\xe2\x98\xba", 3},          // ☺
      {"\xf0\x9f\x98\x80", 4},      // an emoji
      {"\xc3", 0},                  // cut short
      {"\xb8", 0},                  // a continuation alone
      {"\xc3\x41", 0},              // no continuation
      {"\xc0\xaf", 0},              // an overlong slash
      {"\xe0\x80\xaf", 0},          // overlong too
      {"\xed\xa0\x80", 0},          // a surrogate
      {"\xf4\x90\x80\x80", 0},      // past the last code point
      {"\x82", 0},                  // CP437 é, not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(wm::Utf8CharLength(c.text, 0), c.length) << c.text;
  EXPECT_EQ(wm::Utf8CharLength("b\xc3\xb8" "ard", 1), 2u);
}

TEST(HostText, TheCodePageCharacterOrAQuestionMark) {
  EXPECT_EQ(wm::Cp437StandIn("\xc3\xa9"), 0x82);      // é
  EXPECT_EQ(wm::Cp437StandIn("\xc3\xa5"), 0x86);      // å
  EXPECT_EQ(wm::Cp437StandIn("\xe2\x98\xba"), 0x01);  // ☺
  EXPECT_EQ(wm::Cp437StandIn("\xe2\x95\x90"), 0xCD);  // ═
  EXPECT_EQ(wm::Cp437StandIn("\xc3\xb8"), '?');       // ø: not in the code page
  EXPECT_EQ(wm::Cp437StandIn("\xe2\x82\xac"), '?');   // €
}

TEST(HostText, BytesPackedInACellAndBack) {
  for (std::string ch : {"a", "\xc3\xb8", "\xe2\x98\xba", "\xf0\x9f\x98\x80"}) {
    char out[4];
    const std::size_t n = wm::UnpackHostBytes(wm::PackHostBytes(ch), out);
    EXPECT_EQ(std::string(out, n), ch);
  }
  char out[4];
  EXPECT_EQ(wm::UnpackHostBytes(0, out), 0u);
}

TEST(HostText, LinesForTheLogAndTheStandardError) {
  const std::string text = "/srv/b\xc3\xb8" "ard \x82\x01";  // a host path, a CP437 é and ☺
  std::string utf8, other;
  wm::AppendHostOrCp437(utf8, text, true);
  wm::AppendHostOrCp437(other, text, false);
  EXPECT_EQ(utf8, "/srv/b\xc3\xb8" "ard \xc3\xa9\xe2\x98\xba");
  EXPECT_EQ(other, "/srv/b\xe2\x94\x9c\xe2\x95\x95" "ard \xc3\xa9\xe2\x98\xba");
}

}  // namespace
