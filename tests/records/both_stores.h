// Tests that run once on a SQLite file and once on a database of a real
// PostgreSQL server, which each suite starts and removes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/postgres_server.h"
#include "records/record_store.h"
#include "support/temp_directory.h"

namespace records::testing_support {

enum class Backend { sqlite, postgres };

class BothStores : public ::testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() { postgres_ = new PostgresServer(); }
  static void TearDownTestSuite() {
    delete postgres_;
    postgres_ = nullptr;
  }

  // An empty records location of the test's kind in `location_`.
  void SetUp() override {
    if (GetParam() == Backend::postgres) {
      ASSERT_EQ(postgres_->problem(), "");
      location_ = postgres_->new_database();
    } else {
      location_ = dir_.file("records.db");
    }
  }

  // The store at `location_`; a failure to open it fails the test.
  std::unique_ptr<RecordStore> open() {
    std::string error;
    auto store = open_record_store(location_, error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  inline static PostgresServer* postgres_ = nullptr;
  console::testing_support::TempDirectory dir_;
  std::string location_;
};

// Names the two runs of a test "sqlite" and "postgres".
inline std::string backend_name(const ::testing::TestParamInfo<Backend>& test) {
  return test.param == Backend::sqlite ? "sqlite" : "postgres";
}

}  // namespace records::testing_support
