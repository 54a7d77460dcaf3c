// A second, plain SQLite connection to a database file, for tests that set
// up or inspect rows behind the store's back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vx::testing {

class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path) {
    if (sqlite3_open(utf8_of(path).c_str(), &db_) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
    }
    sqlite3_free(message);
  }

  // Every row of a query, each column rendered as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_exec(
        db_, sql.c_str(),
        [](void* sink, int count, char** values, char**) {
          auto& table = *static_cast<std::vector<std::vector<std::string>>*>(sink);
          auto& row = table.emplace_back();
          for (int i = 0; i < count; ++i) {
            row.emplace_back(values[i] != nullptr ? values[i] : "NULL");
          }
          return 0;
        },
        &out, nullptr);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vx::testing
