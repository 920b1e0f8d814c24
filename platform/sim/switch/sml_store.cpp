/*
 * Answers gets and sets on dotted attribute paths, with one administrative session shared by all
 * clients and a separate configuration edit for each. A get tries the client's pending edit, then
 * stored values, lists and resolvers, and the first match answers. Stored values sit in the
 * store's own map above read-only layers that other stores may share, so writes go to the own map
 * and merely hide what lies below. A configuration change needs ReqAdmin, EditConfig, the sets and
 * SaveConfig in that order; until the save, only the editing client sees it.
 */
#include "sml_store.h"

#include <algorithm>
#include <cstdlib>

namespace zvsim::swsml {
namespace {

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

template <typename Map>
const typename Map::mapped_type* longest_prefix(const Map& m, const std::string& text) {
  // Null stands for no match yet, so even an empty prefix can match, as a catch-all that any
  // longer one beats.
  const typename Map::mapped_type* best = nullptr;
  std::size_t best_len = 0;
  for (const auto& [prefix, v] : m) {
    if (starts_with(text, prefix) && (best == nullptr || prefix.size() > best_len)) {
      best = &v;
      best_len = prefix.size();
    }
  }
  return best;
}

}  // namespace

std::shared_ptr<const Store::Values> Store::freeze() {
  auto frozen = std::make_shared<const Values>(std::move(values_));
  // A moved-from map has no guaranteed content, so it is emptied before new sets go in. The frozen
  // layer then goes in front, because it must keep hiding the older ones.
  values_.clear();
  layers_.insert(layers_.begin(), frozen);
  return frozen;
}

const Value* Store::find(const std::string& path) const {
  auto it = values_.find(path);
  if (it != values_.end()) return &it->second;
  for (const auto& layer : layers_) {
    auto b = layer->find(path);
    if (b != layer->end()) return &b->second;
  }
  return nullptr;
}

std::optional<std::string> Store::value(const std::string& path) const {
  const Value* v = find(path);
  // A path stored with an error number counts as having no value here, whereas get passes that
  // error on.
  if (v == nullptr || v->error != 0) return std::nullopt;
  return v->text;
}

void Store::first_next(const std::string& first, const std::string& next_prefix, std::vector<std::string> names) {
  first_next_[first] = FirstNext{next_prefix, std::move(names)};
}

void Store::paged(const std::string& path, std::vector<std::string> names) { paged_[path] = std::move(names); }

// Returns a name or page, or nothing. With nothing returned, a nonzero error means a list owns the
// path but cannot answer, and zero lets get go on to the resolvers.
std::optional<std::string> Store::list_answer(const std::string& path, int& error, bool repeat) const {
  for (const auto& [first, list] : first_next_) {
    if (path == first) {
      if (list.names.empty()) break;
      return list.names.front();
    }
    const std::string next = list.next_prefix + ".";
    if (starts_with(path, next)) {
      const std::string after = path.substr(next.size());
      auto it = std::find(list.names.begin(), list.names.end(), after);
      if (it == list.names.end()) {
        error = kAttributeNotFound;
        return std::nullopt;
      }
      if (++it == list.names.end()) {
        if (repeat) return list.names.front();
        // Leaving the loop with error still 0 lets the second loop report the end of the list. An
        // empty list asked for its first name ends the same way.
        break;
      }
      return *it;
    }
  }
  if (error == 0) {
    for (const auto& [first, list] : first_next_) {
      if (path == first || starts_with(path, list.next_prefix + ".")) {
        error = kEndOfList;
        return std::nullopt;
      }
    }
  }
  for (const auto& [list_path, names] : paged_) {
    if (!starts_with(path, list_path + ".")) continue;
    const std::string rest = path.substr(list_path.size() + 1);
    const std::size_t dot = rest.find('.');
    const std::string count_text = rest.substr(0, dot);
    // A part that is not a plain number belongs to no page request, so other lists and then the
    // resolvers still get their chance.
    if (count_text.empty() || count_text.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::size_t count = std::strtoul(count_text.c_str(), nullptr, 10);
    std::size_t start = 0;
    if (dot != std::string::npos) {
      auto it = std::find(names.begin(), names.end(), rest.substr(dot + 1));
      if (it == names.end()) {
        error = kAttributeNotFound;
        return std::nullopt;
      }
      // Paging resumes after the name given. With names a, b, c, a count of 2 alone gives "a,b", 2
      // followed by b gives "c", and 2 followed by c gives an empty page without error, or "a,b"
      // again under repeat.
      start = static_cast<std::size_t>(it - names.begin()) + 1;
      if (repeat && start >= names.size()) start = 0;
    }
    std::string page;
    for (std::size_t i = start; i < names.size() && i < start + count; ++i) {
      if (!page.empty()) page += ",";
      page += names[i];
    }
    return page;
  }
  return std::nullopt;
}

Value Store::get(int client, const std::string& path, bool repeat) const {
  auto edit = edits_.find(client);
  if (edit != edits_.end()) {
    auto it = edit->second.pending.find(path);
    if (it != edit->second.pending.end()) return Value{it->second, 0};
  }
  if (const Value* v = find(path)) return *v;
  int error = 0;
  if (auto v = list_answer(path, error, repeat)) return Value{*v, 0};
  if (error != 0) return Value{"", error};
  if (const Resolver* r = longest_prefix(resolvers_, path)) {
    if (auto v = (*r)(path, error)) return Value{*v, 0};
    // A resolver that returns nothing and sets no error still yields a failure, not an empty
    // success.
    return Value{"", error != 0 ? error : kAttributeNotFound};
  }
  return Value{"", kAttributeNotFound};
}

// Splits a command by the stored paths, since path and value are joined by a dot and both may
// contain more. "Config.UserPort.0.3.LinkSpeed.Auto" yields the path up to LinkSpeed, leaving
// "Auto". The longest path wins, and an empty result means no stored path fits.
std::string Store::settable_key(const std::string& command) const {
  std::string best;
  auto scan = [&](const Values& values) {
    for (const auto& [path, v] : values) {
      if (path.size() > best.size() && command.size() > path.size() && command[path.size()] == '.' &&
          starts_with(command, path))
        best = path;
    }
  };
  scan(values_);
  for (const auto& layer : layers_) scan(*layer);
  return best;
}

int Store::set_command(int client, const std::string& command, int& admin_held_refusals) {
  if (command == "Cmd.Switch.ReqAdmin") {
    // Each refusal uses up one count, even if the caller already holds the rights. Once it is
    // zero, the holder may ask again and succeed.
    if (admin_held_refusals > 0) {
      --admin_held_refusals;
      return kAdminLocked;
    }
    if (admin_ != -1 && admin_ != client) return kAdminLocked;
    admin_ = client;
    return 0;
  }
  if (command == "Cmd.Switch.RelAdmin") {
    if (admin_ != client) return kNotAdmin;
    admin_ = -1;
    edits_.erase(client);
    return 0;
  }
  if (command == "Cmd.Switch.CancelAdmin") {
    // Any client may cancel. The holder's edit has to go before admin_ is reset, as admin_ is its
    // key.
    if (admin_ != -1) edits_.erase(admin_);
    admin_ = -1;
    return 0;
  }
  if (command == "Cmd.Switch.EditConfig") {
    if (admin_ != client) return kNotAdmin;
    if (edits_.count(client) != 0) return kAlreadyInConfig;
    edits_[client] = Edit{};
    return 0;
  }
  if (command == "Cmd.Switch.SaveConfig" || command == "Cmd.Switch.ActConfig" ||
      command == "Cmd.Switch.CancelConfig") {
    auto edit = edits_.find(client);
    if (edit == edits_.end()) return kNotEdit;
    if (command == "Cmd.Switch.SaveConfig") {
      // Saving writes to the own map, so shared layers stay untouched. The edit stays open with
      // nothing pending, and more sets can follow without another EditConfig.
      for (const auto& [path, value] : edit->second.pending) values_[path] = Value{value, 0};
      edit->second.pending.clear();
    } else {
      // Activation follows a save; cancelling drops what was not saved.
      edits_.erase(edit);
    }
    return 0;
  }
  // Handlers come before the Config and Oper rules, so a registered prefix overrides them. No
  // rights are checked on this path; a handler that needs the session must test for it itself.
  if (const SetHandler* h = longest_prefix(set_handlers_, command)) return (*h)(command);
  if (starts_with(command, "Config.")) {
    const std::string key = settable_key(command);
    if (key.empty()) return kAttributeNotFound;
    auto edit = edits_.find(client);
    if (edit == edits_.end()) return kNotEdit;
    edit->second.pending[key] = command.substr(key.size() + 1);
    return 0;
  }
  if (starts_with(command, "Oper.")) return kOperSet;
  return kAttributeNotFound;
}

void Store::drop_client(int client) {
  edits_.erase(client);
  if (admin_ == client) admin_ = -1;
}

}  // namespace zvsim::swsml
