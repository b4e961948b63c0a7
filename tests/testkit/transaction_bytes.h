// Hand-built ANSI/NIST-ITL transaction bytes for tests: tagged records with their LEN filled in,
// and a Type-1 whose directory lists the records that follow, so that tests can write
// transactions the writer never would (odd fields, repeated records, hostile values).
#pragma once

#include <string>
#include <vector>

#include "testkit/byte_fields.h"

namespace kivtest {

// A tagged record: "T.001:LEN" GS each field ("NNN:value") FS, LEN counting itself.
inline std::string TaggedRecord(int type, const std::vector<std::string>& fields) {
  std::string rest;
  for (const std::string& f : fields) rest += "\x1D" + std::to_string(type) + "." + f;
  rest += "\x1C";
  const std::string head = std::to_string(type) + ".001:";
  size_t len = head.size() + rest.size() + 1;
  while (head.size() + std::to_string(len).size() + rest.size() != len)
    len = head.size() + std::to_string(len).size() + rest.size();
  return head + std::to_string(len) + rest;
}

// A transaction: a Type-1 with the mandatory fields (and `type1Extra` after them), its directory
// counting `count` records listed as `entries` (RS, type, US, IDC each), then `records`.
inline Bytes TransactionBytes(const std::vector<std::string>& type1Extra,
                              const std::string& records, const std::string& entries,
                              size_t count) {
  std::vector<std::string> type1 = {"002:0400", "003:1\x1F" + std::to_string(count) + entries,
                                    "004:FIR",  "005:20270103",
                                    "007:D",    "008:O",
                                    "009:1",    "011:19.69",
                                    "012:19.69"};
  type1.insert(type1.end(), type1Extra.begin(), type1Extra.end());
  const std::string all = TaggedRecord(1, type1) + records;
  return Bytes(all.begin(), all.end());
}

}  // namespace kivtest
