#include "json/document.h"

#include <optional>
#include <set>
#include <vector>

#include "json/members.h"
#include "json/node.h"

namespace vx::json {
namespace {

using detail::Node;

// nlohmann's parse messages start with "[json.exception.parse_error.101] "
// and end in "; last read: '<input>'", which could carry part of a secret:
// keep only the position and the reason.
std::string describe_parse_error(const Node::parse_error& e) {
  std::string text = e.what();
  if (const auto start = text.find("] "); start != std::string::npos) {
    text.erase(0, start + 2);
  }
  if (const auto quote = text.find("; last read:"); quote != std::string::npos) {
    text.erase(quote);
  }
  return text;
}

}  // namespace

struct Document::Tree {
  Node root;
};

Result<Document, std::string> Document::parse(std::string_view text) {
  // One set of member names per object being read, innermost last.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  const auto check = [&](int, Node::parse_event_t event, Node& parsed) {
    switch (event) {
      case Node::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Node::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Node::parse_event_t::key: {
        const auto& name = parsed.get_ref<const std::string&>();
        if (!open_objects.back().insert(name).second && !duplicate) {
          duplicate = name;
        }
        break;
      }
      default:
        break;
    }
    return true;
  };
  auto tree = std::make_unique<Tree>();
  try {
    tree->root = Node::parse(text.begin(), text.end(), check);
  } catch (const Node::parse_error& e) {
    return err(describe_parse_error(e));
  } catch (const Node::exception&) {
    // Such as a number beyond the range of a double, whose message quotes it.
    return err(std::string("unreadable JSON"));
  }
  if (duplicate) {
    return err("duplicate member `" + *duplicate + "`");
  }
  return Document(std::move(tree));
}

Result<Document, std::string> Document::parse_object(std::string_view text) {
  VX_TRY_ASSIGN(Document document, parse(text));
  VX_TRY(expect_object(document.root()));
  return document;
}

Document::Document(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const {
  return detail::Access::view(tree_->root);
}

std::string Document::compact_text() const {
  // Parsed text is valid UTF-8, so writing it cannot fail.
  return tree_->root.dump();
}

}  // namespace vx::json
