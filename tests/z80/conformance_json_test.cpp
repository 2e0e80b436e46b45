// The vector file reader: a good file read field by field, and a table of bad documents each
// refused with the file's name, the byte offset of the fault and what is wrong there.
#include "tests/support/conformance_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cjson::Case;

// One well-formed case around the given pieces.
std::string doc(const std::string &initial_extra, const std::string &final_extra = "",
                const std::string &case_extra = "") {
  // Each extra goes in after an existing member, so it must bring its own leading comma.
  // case_extra follows the closing brace of the final state, which makes ports and cycles members
  // of the case itself.
  return "[{\"name\":\"00 0000\",\"initial\":{\"pc\":1" + initial_extra + "},\"final\":{\"pc\":2" + final_extra +
         "}" + case_extra + "}]";
}

TEST(ConformanceJson, ReadsAGoodFile) {
  // Blanks surround the tokens, and the unknown key "extra" with its nested null must be accepted
  // and passed over. The second case leaves out everything optional.
  const std::string text =
      " [ {\"name\":\"ED B0 \\u00e9\\ud83d\\ude00\\n\",\"initial\":{\"pc\":65535,\"a\":255,\"im\":2,\"iff1\":1,"
      "\"p\":1,\"q\":0,\"extra\":[{\"deep\":null}],\"ram\":[[0,237],[65535,176]]},"
      "\"final\":{\"pc\":0,\"sp\":1,\"ram\":[]},\"ports\":[[58361,155,\"r\"],[0,0,\"w\"]],\"cycles\":21},"
      "{\"initial\":{},\"final\":{},\"cycles\":[1,2,3,4]} ]\n";
  std::vector<Case> cases;
  std::string error;
  ASSERT_TRUE(cjson::read_cases(text, "good.json", cases, &error)) << error;
  ASSERT_EQ(cases.size(), 2u);
  const Case &c = cases[0];
  // Escapes come out as UTF-8. The pair d83d, de00 joins to 10000 + (3D << 10) + 200 = 1F600,
  // which is the four bytes F0 9F 98 80.
  EXPECT_EQ(c.name, "ED B0 \xc3\xa9\xf0\x9f\x98\x80\n");
  EXPECT_TRUE(c.initial.has[cjson::R_PC]);
  EXPECT_EQ(c.initial.get(cjson::R_PC), 65535u);
  EXPECT_EQ(c.initial.get(cjson::R_A), 255u);
  EXPECT_EQ(c.initial.get(cjson::R_IM), 2u);
  // An absent register reads as 0, the same as one given as 0, so only `has` tells the two apart.
  // A comparison must look at it first.
  EXPECT_FALSE(c.initial.has[cjson::R_B]);
  EXPECT_EQ(c.initial.get(cjson::R_B), 0u);
  ASSERT_EQ(c.initial.ram.size(), 2u);
  EXPECT_EQ(c.initial.ram[1].first, 0xFFFF);
  EXPECT_EQ(c.initial.ram[1].second, 176);
  EXPECT_TRUE(c.final_state.has[cjson::R_SP]);
  // The final state does not inherit from the initial one: `a` was given there, yet it counts as
  // absent here.
  EXPECT_FALSE(c.final_state.has[cjson::R_A]);
  ASSERT_EQ(c.ports.size(), 2u);
  // Ports keep all 16 bits: 58361 is E3F9, which a byte would cut to F9.
  EXPECT_EQ(c.ports[0].port, 58361);
  EXPECT_EQ(c.ports[0].value, 155);
  EXPECT_EQ(c.ports[0].dir, 'r');
  EXPECT_EQ(c.ports[1].dir, 'w');
  EXPECT_TRUE(c.has_cycles);
  EXPECT_EQ(c.cycles, 21u);
  EXPECT_EQ(cases[1].name, "?");
  // The entries add up to 10, so 4 can only come from counting them.
  EXPECT_EQ(cases[1].cycles, 4u);  // a per-cycle log counts by its length
}

// npos cannot be an offset into a text, so it never hides a real expectation.
constexpr size_t kAny = std::string::npos;

struct Bad {
  const char *what;     // the case
  // A std::string rather than a C string, because the NUL byte row needs an embedded zero. It
  // passes the length 5 explicitly, or the text would stop after "[1,".
  std::string text;     // the document
  size_t pos;           // byte offset the message names (kAny: not checked)
  // Matched anywhere in the error, so a row may leave out leading parts such as "case 0: ".
  const char *message;  // part of the message after the offset
};

TEST(ConformanceJson, RefusesBadDocumentsNamingFileAndOffset) {
  // Nesting far beyond the limit must be refused at the first bracket too many, not followed to
  // the bottom. Offsets start at 0, so with a limit of 32 the 33rd bracket is at byte 32, which is
  // kMaxDepth itself.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string just_deep_enough = std::string(cjson::kMaxDepth, '[') + std::string(cjson::kMaxDepth, ']');
  // The first closing brace ends the initial state, at byte 36. For the text ,"a":nan the comma
  // takes that place and the value starts five bytes later, at 41, hence ram_at + 5. A change to
  // the fixed text in doc before that brace moves ram_at along with it.
  const size_t ram_at = doc("").find("}");  // where the initial state's extra text goes
  // The rows up to the NUL byte break the JSON grammar. The later ones are well-formed JSON that
  // does not fit the layout of the cases, such as 1e300 for a register.
  const std::vector<Bad> table = {
      {"empty file", "", 0, "the text ends where a value was expected"},
      {"only blanks", " \n\t", 3, "the text ends where a value was expected"},
      {"unclosed object", "[{\"initial\":{}", 14, "the text ends where ',' or '}' was expected"},
      {"unclosed array", "[1 ", 3, "the text ends where ',' or ']' was expected"},
      {"text after the document", "[] x", 3, "unexpected text after the document"},
      {"deep nesting", deep, cjson::kMaxDepth, "nesting deeper than 32 levels"},
      {"one level too deep", "[" + just_deep_enough + "]", cjson::kMaxDepth, "nesting deeper than 32 levels"},
      {"nan", doc(",\"a\":nan"), ram_at + 5, "expected a value, found 'n'"},
      {"NaN", doc(",\"a\":NaN"), ram_at + 5, "expected a value, found 'N'"},
      {"inf", doc(",\"a\":inf"), ram_at + 5, "expected a value, found 'i'"},
      {"-Infinity", doc(",\"a\":-Infinity"), ram_at + 6, "expected a digit, found 'I'"},
      {"leading plus", doc(",\"a\":+1"), ram_at + 5, "expected a value, found '+'"},
      {"leading zero", doc(",\"a\":01"), ram_at + 6, "a number with a leading zero"},
      {"bare fraction point", doc(",\"a\":1."), ram_at + 7, "expected a digit, found '}'"},
      {"bare exponent", doc(",\"a\":1e"), ram_at + 7, "expected a digit, found '}'"},
      {"hexadecimal", doc(",\"a\":0x10"), ram_at + 6, "expected ',' or '}', found 'x'"},
      {"trailing comma", "[1,]", 3, "expected a value, found ']'"},
      {"missing colon", "{\"a\" 1}", 5, "expected ':', found '1'"},
      {"key not a string", "{a:1}", 1, "expected a key string, found 'a'"},
      {"repeated key", doc(",\"pc\":3"), ram_at + 1, "key \"pc\" repeated in one object"},
      {"unclosed string", "[\"abc", 1, "a string without its closing quote"},
      {"control character in a string", "[\"a\tb\"]", 3, "a control character inside a string"},
      {"unknown escape", "[\"a\\qb\"]", 3, "an unknown escape \\q"},
      {"short \\u escape", "[\"\\u12\"]", 6, "expected a hexadecimal digit, found '\"'"},
      {"lone high surrogate", "[\"\\ud800x\"]", 2, "a high surrogate escape without its pair"},
      {"lone low surrogate", "[\"\\udc00\"]", 2, "a lone low surrogate escape"},
      {"NUL byte", std::string("[1,\0]", 5), 3, "expected a value, found byte 0x00"},
      // The layout of the cases.
      {"not an array", "{}", 0, "the document: expects an array, found an object"},
      {"no cases", "[]", 0, "the document: an array of no cases"},
      {"case not an object", "[1]", 1, "case 0: expects an object, found a number"},
      {"case without final", "[{\"initial\":{}}]", 1, "case 0: a case needs both \"initial\" and \"final\""},
      {"state not an object", "[{\"initial\":[],\"final\":{}}]", 12, "case 0: initial: expects an object"},
      {"name not a string", "[{\"name\":1,\"initial\":{},\"final\":{}}]", 9, "case 0: name: expects a string, found a number"},
      {"1e300", doc(",\"a\":1e300"), ram_at + 5, "case 0: initial: a: expects an integer from 0 to 255, found 1e300"},
      {"fraction", doc("", ",\"sp\":1.5"), kAny, "case 0: final: sp: expects an integer from 0 to 65535, found 1.5"},
      {"negative", doc(",\"b\":-1"), ram_at + 5, "case 0: initial: b: expects an integer from 0 to 255, found -1"},
      {"huge integer", doc(",\"sp\":99999999999999999999999999"), kAny, "initial: sp: expects an integer from 0 to 65535, found 999999999999999999999999..."},
      {"register past its range", doc(",\"a\":256"), ram_at + 5, "initial: a: expects an integer from 0 to 255, found 256"},
      {"im 3", doc(",\"im\":3"), ram_at + 6, "initial: im: expects an integer from 0 to 2, found 3"},
      {"boolean register", doc(",\"iff1\":true"), ram_at + 8, "initial: iff1: expects an integer from 0 to 1, found a boolean"},
      {"ram not an array", doc(",\"ram\":{}"), ram_at + 7, "initial: ram: expects an array, found an object"},
      {"ram entry not an array", doc(",\"ram\":[5]"), ram_at + 8, "initial: ram entry 0: expects an array, found a number"},
      {"short ram entry", doc(",\"ram\":[[1,2],[1]]"), ram_at + 14, "initial: ram entry 1: expects [address, value], has 1 items"},
      {"empty ram entry", doc("", ",\"ram\":[[]]"), kAny, "final: ram entry 0: expects [address, value], has 0 items"},
      {"long ram entry", doc(",\"ram\":[[1,2,3]]"), ram_at + 8, "ram entry 0: expects [address, value], has 3 items"},
      {"ram address past 64 KiB", doc(",\"ram\":[[65536,0]]"), ram_at + 9, "ram entry 0: address: expects an integer from 0 to 65535, found 65536"},
      {"ram value past a byte", doc(",\"ram\":[[0,300]]"), ram_at + 11, "ram entry 0: value: expects an integer from 0 to 255, found 300"},
      {"short ports entry", doc("", "", ",\"ports\":[[1,2]]"), kAny, "case 0: ports entry 0: expects [port, value, \"r\" or \"w\"], has 2 items"},
      {"empty ports entry", doc("", "", ",\"ports\":[[]]"), kAny, "ports entry 0: expects [port, value, \"r\" or \"w\"], has 0 items"},
      {"port direction", doc("", "", ",\"ports\":[[1,2,\"x\"]]"), kAny, "ports entry 0: direction: expects \"r\" or \"w\""},
      {"port direction not a string", doc("", "", ",\"ports\":[[1,2,7]]"), kAny, "ports entry 0: direction: expects \"r\" or \"w\""},
      {"port value", doc("", "", ",\"ports\":[[1,256,\"r\"]]"), kAny, "ports entry 0: value: expects an integer from 0 to 255"},
      {"cycles not a count", doc("", "", ",\"cycles\":\"4\""), kAny, "case 0: cycles: expects an integer from 0 to 4294967295, found a string"},
      {"cycles past 32 bits", doc("", "", ",\"cycles\":4294967296"), kAny, "cycles: expects an integer from 0 to 4294967295, found 4294967296"},
  };
  {
    cjson::Value v;
    // The limit itself is allowed, which together with the "one level too deep" row pins it from
    // both sides. This calls parse directly, since read_cases would refuse a nested array as a
    // case. The null pointers show that position and message are optional.
    EXPECT_TRUE(cjson::parse(just_deep_enough, v, nullptr, nullptr));
  }
  for (const Bad &b : table) {
    // Starts with one case in the vector, so the emptiness check below proves that a refused file
    // also clears what the caller held before.
    std::vector<Case> cases(1);
    std::string error;
    EXPECT_FALSE(cjson::read_cases(b.text, "dir/bad file.json.gz", cases, &error)) << b.what;
    EXPECT_TRUE(cases.empty()) << b.what;
    const std::string head = "dir/bad file.json.gz: byte ";
    // Must hold before the offset is cut out below: substr throws when the error is shorter than
    // the head. As an ASSERT it ends the whole test, so later rows do not run.
    ASSERT_EQ(error.compare(0, head.size(), head), 0) << b.what << ": " << error;
    EXPECT_NE(error.find(b.message), std::string::npos) << b.what << ": " << error;
    if (b.pos != kAny) {
      // Takes the digits between the head and the next colon, so "byte 41: expected" yields "41".
      // The search starts after the head because the head has a colon of its own.
      EXPECT_EQ(error.substr(head.size(), error.find(':', head.size()) - head.size()), std::to_string(b.pos))
          << b.what << ": " << error;
    }
  }
}

// The JSON layer alone: the position it reports never lies past the text, for every cut of a
// good document.
TEST(ConformanceJson, EveryCutOfAGoodDocumentFailsInsideTheText) {
  // Has a string escape, nested arrays, numbers and literal keys, so the cuts fall inside many
  // kinds of token. The name inside the initial state is just an unknown key there.
  const std::string text = doc(",\"ram\":[[1,2]],\"name\":\"a\\u00e9\"", "", ",\"ports\":[[1,2,\"r\"]],\"cycles\":4");
  std::vector<Case> cases;
  std::string error;
  // The whole text has to pass first, or the failures below could come from something other than
  // the cut.
  ASSERT_TRUE(cjson::read_cases(text, "f", cases, &error)) << error;
  // Stops one short of the full length. The outer array closes with the last character, so every
  // shorter prefix, the empty one included, is incomplete JSON.
  for (size_t n = 0; n < text.size(); ++n) {
    cjson::Value v;
    size_t pos = 0;
    std::string why;
    EXPECT_FALSE(cjson::parse(text.substr(0, n), v, &pos, &why)) << n;
    // Equality is allowed because a text that ends too early is reported at its end, as "[1 " is
    // at 3. An unclosed string is reported further back, at its opening quote.
    EXPECT_LE(pos, n) << n << ": " << why;
  }
}

}  // namespace
