#pragma once
// The simulated switch's attribute store: what SML gets read and sets write,
// with the administrative session and the configuration edit of each client.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zvsim::swsml {

// SML error numbers the store answers.
constexpr int kNotAdmin = 1;
constexpr int kAttributeNotFound = 4;
constexpr int kOperSet = 8;
constexpr int kAdminLocked = 21;
constexpr int kEndOfList = 24;
constexpr int kAlreadyInConfig = 27;
constexpr int kNotEdit = 30;

struct Value {
  std::string text;
  int error = 0;  // SML error number; text unused when not 0
};

class Store {
 public:
  using Resolver = std::function<std::optional<std::string>(const std::string& path, int& error)>;
  using SetHandler = std::function<int(const std::string& command)>;
  using Values = std::map<std::string, Value>;

  void set(const std::string& path, const std::string& value) {
    if (!replaying_) values_[path] = Value{value, 0};
  }
  void set_error(const std::string& path, int error) {
    if (!replaying_) values_[path] = Value{"", error};
  }
  // The defaults of a switch are thousands of values that depend on its
  // profile alone (some on nothing at all): built once, they are shared
  // read-only by every store that starts from them, and what a store sets
  // later shadows them. freeze() makes what was set so far such a shared
  // layer; share() adds one below those already there; replay_over() starts
  // from one above them, ignoring the sets that would build it again
  // (handlers are still taken) until replay_done().
  std::shared_ptr<const Values> freeze();
  void share(std::shared_ptr<const Values> layer) { layers_.push_back(std::move(layer)); }
  void replay_over(std::shared_ptr<const Values> layer) {
    layers_.insert(layers_.begin(), std::move(layer));
    replaying_ = true;
  }
  void replay_done() { replaying_ = false; }
  // False while sets are ignored: loops that only set values may skip.
  bool filling() const { return !replaying_; }
  std::optional<std::string> value(const std::string& path) const;
  void first_next(const std::string& first, const std::string& next_prefix, std::vector<std::string> names);
  void paged(const std::string& path, std::vector<std::string> names);
  void resolver(const std::string& prefix, Resolver r) { resolvers_[prefix] = std::move(r); }
  void set_handler(const std::string& prefix, SetHandler h) { set_handlers_[prefix] = std::move(h); }

  // A get by client; reads that client's edit first. With repeat set, a
  // First/Next list gives its first name after its last and a paged list
  // its first page past its end: a switch whose lists never end.
  Value get(int client, const std::string& path, bool repeat = false) const;
  // A set (path and value in one text, or a command) by client: the SML
  // error number, 0 when taken. admin_held_refusals counts down the knob
  // that makes another session hold the administrative rights.
  int set_command(int client, const std::string& command, int& admin_held_refusals);
  // A client went away: its administrative rights and edit go with it.
  void drop_client(int client);
  int admin_holder() const { return admin_; }

 private:
  struct Edit {
    std::map<std::string, std::string> pending;
  };
  std::optional<std::string> list_answer(const std::string& path, int& error, bool repeat) const;
  std::string settable_key(const std::string& command) const;
  const Value* find(const std::string& path) const;

  Values values_;
  std::vector<std::shared_ptr<const Values>> layers_;  // searched in order after values_
  bool replaying_ = false;
  struct FirstNext {
    std::string next_prefix;
    std::vector<std::string> names;
  };
  std::map<std::string, FirstNext> first_next_;
  std::map<std::string, std::vector<std::string>> paged_;
  std::map<std::string, Resolver> resolvers_;
  std::map<std::string, SetHandler> set_handlers_;
  std::map<int, Edit> edits_;
  int admin_ = -1;
};

}  // namespace zvsim::swsml
