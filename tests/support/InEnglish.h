#pragma once
// Makes the catalogue answer in English for one scope of a test, then in the program's Chinese
// again: in-process tests see the texts the English locale gives.
#include <gtest/gtest.h>

#include "platform/Catalogue.h"

namespace plova::test {

class InEnglish {
 public:
  InEnglish() { EXPECT_TRUE(UseLanguage(Language::English)) << "the build's English catalogue: " << CatalogueFile(); }
  ~InEnglish() { UseLanguage(Language::Chinese); }
  InEnglish(const InEnglish&) = delete;
  InEnglish& operator=(const InEnglish&) = delete;
};

}  // namespace plova::test
