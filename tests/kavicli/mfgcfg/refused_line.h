#pragma once
// A file refused with its line: the text run says the words, never
// "Success", and the XML run ends as the text one, well formed, with the
// same words in <ErrorMsg> (the apostrophe written as an entity).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/print.h"
#include "xml_check.h"

namespace zvtest {

struct RefusedRun {
  int rc;
  std::string out;
  std::string xml;
};

template <typename Run>
RefusedRun refused_with_line(Run run, std::vector<std::string> words, const std::string& said) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  RefusedRun r;
  std::tie(r.rc, r.out) = run(words);
  EXPECT_THAT(r.out, HasSubstr(said)) << r.out;
  EXPECT_THAT(r.out, Not(HasSubstr("Success")));
  words.insert(words.begin(), "-x");
  int xrc = 0;
  std::tie(xrc, r.xml) = run(words);
  bXmlOutPut = 0;
  EXPECT_EQ(xrc, r.rc) << r.xml;
  EXPECT_EQ(xml_error(r.xml), "") << r.xml;
  std::string xml_said = said;
  for (std::size_t q = xml_said.find('\''); q != std::string::npos; q = xml_said.find('\'', q))
    xml_said.replace(q, 1, "&apos;");
  EXPECT_THAT(r.xml, HasSubstr("<ErrorMsg> ")) << r.xml;
  EXPECT_THAT(r.xml, HasSubstr(xml_said)) << r.xml;
  return r;
}

}  // namespace zvtest
