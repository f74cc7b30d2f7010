// lcscan --json, byte for byte: the documents of the real stars (and of a constant star and of
// object names that need escaping) as the writer gave them before it was built on a JSON library.
// Every member, every number's digits and the separators are part of what scripts read.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kDocuments = fs::path(LCFIT_SOURCE_DIR) / "tests" / "lcscan" / "json";

struct DocumentCase {
  std::string name;  // the expected document: tests/lcscan/json/NAME.json
  std::vector<std::string> inputs;  // from tests/realdata, or beside the documents
  std::string options;
};

std::string caseName(const ::testing::TestParamInfo<DocumentCase>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class JsonDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(JsonDocument, IsTheSameBytes) {
  const DocumentCase& c = GetParam();
  TempDir temp;
  std::string inputs;
  for (const std::string& input : c.inputs) {
    const fs::path real = fs::path(LCFIT_REALDATA_DIR) / input;
    fs::copy_file(fs::exists(real) ? real : kDocuments / input, temp.path() / input);
    inputs += " " + input;
  }
  const RunResult run = runCollecting(
      "cd '" + temp.path().string() + "' && '" + std::string(LCSCAN_BINARY) + "'" + inputs + " --json --no-table " + c.options,
      temp.path() / "io");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText, readFile(kDocuments / (c.name + ".json")));
}

std::vector<DocumentCase> documentCases() {
  std::vector<DocumentCase> cases;
  for (const std::string star : {"EROS", "CERES", "CEP0002", "CEP0227", "RRL21992"}) cases.push_back({star, {star + ".V"}, ""});
  // The window, the signals and the bootstrap, on the two short series and one long one (whose
  // bootstrap would take some seconds a scan).
  cases.push_back({"EROS.more", {"EROS.V"}, "--window --signals 2 --bootstrap 10"});
  cases.push_back({"CERES.more", {"CERES.V"}, "--window --signals 2 --bootstrap 10"});
  cases.push_back({"CEP0002.more", {"CEP0002.V"}, "--window --signals 2"});
  cases.push_back({"two-objects", {"EROS.V", "CERES.V"}, "--exact-scan --zero-points nights --minima 3 --double-peaked"});
  cases.push_back({"constant", {"constant.csv"}, ""});
  cases.push_back({"names", {"names.csv"}, "--object-column star --columns 2,3,4 --minima 2"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonDocument, ::testing::ValuesIn(documentCases()), caseName);

}  // namespace
}  // namespace lcfit::e2e
