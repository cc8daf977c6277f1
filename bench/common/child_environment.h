// The environment for a program a benchmark starts: this process's own, with each of the
// given NAME=value entries in place of its NAME.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern char** environ;

class ChildEnvironment {
 public:
  explicit ChildEnvironment(std::vector<std::string> set) : entries_(std::move(set)) {
    const std::size_t own = entries_.size();
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      bool replaced = false;
      for (std::size_t i = 0; i < own && !replaced; ++i)
        replaced = v.compare(0, entries_[i].find('=') + 1, entries_[i], 0, entries_[i].find('=') + 1) == 0;
      if (!replaced) entries_.push_back(v);
    }
    for (std::string& v : entries_) pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};
