// The last step of the integrity check: every page accounted for once, and
// no page in use marked free.
#include <cstdio>

#include "jet/data_page.h"
#include "jet/integrity_state.h"

namespace jet::integrity {
namespace {

const char* system_name(Use use) {
  switch (use) {
    case Use::kHeader: return "the header page";
    case Use::kDefinition: return "a table definition page";
    case Use::kMapHolder: return "a page of usage maps";
    default: return "a usage bitmap page";
  }
}

std::string table_page(uint32_t owner) { return " of the table defined on page " + std::to_string(owner); }

// Whether the page's header says it is what its owner's usage map says.
bool content_fits(const Owner& o, const PageRecord& r) {
  switch (o.use) {
    case Use::kData: return r.type == kDataPage && r.owner == o.table;
    case Use::kLongValue: return r.type == kDataPage && r.owner == kLvalOwner;
    case Use::kIndex: return (r.type == kIndexNode || r.type == kIndexLeaf) && r.owner == o.table;
    default: return false;
  }
}

// A page reached by one structure but listed by another of the same table's
// long values is where Access keeps it: columns share long-value pages.
bool same_structure(const State& s, uint32_t listed, uint32_t reached) {
  if (listed == reached) return true;
  const Owner& a = s.owner(listed);
  const Owner& b = s.owner(reached);
  return a.table == b.table && a.use == Use::kLongValue && b.use == Use::kLongValue;
}

void account_listed(State& s, uint32_t p, const PageRecord& r) {
  const Owner& o = s.owner(r.listed_by);
  if (r.reached_by != 0 && !same_structure(s, r.listed_by, r.reached_by))
    s.fault(p, "the page is in the usage map of " + o.name + " but is part of " + s.owner(r.reached_by).name);
  if (content_fits(o, r)) {
    if (r.free) s.fault(p, "the page belongs to " + o.name + " but is marked free");
  } else if (r.free || r.type == kFreedPage) {
    s.note(p, "the page is in the usage map of " + o.name + " but is " + kind_of_page(r) + (r.free ? ", marked free" : ""));
  } else {
    s.fault(p, "the page is in the usage map of " + o.name + " but is " + kind_of_page(r));
  }
}

}  // namespace

std::string kind_of_page(const PageRecord& r) {
  switch (r.type) {
    case kFreedPage: return "a freed page";
    case kDataPage: return r.owner == kLvalOwner ? "a long-value page" : "a data page" + table_page(r.owner);
    case kTdefPage: return "a table definition page";
    case kIndexNode: return "an index node page" + table_page(r.owner);
    case kIndexLeaf: return "an index leaf page" + table_page(r.owner);
    case kBitmapPage: return "a usage bitmap page";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "a page of unknown type 0x%02X", r.type);
      return text;
    }
  }
}

void account_for_pages(State& s) {
  // Pages nothing uses come in runs (a dropped table's pages, a file grown
  // ahead of use): one note a run of pages of one kind.
  uint32_t run_first = 0, run_length = 0;
  std::string run_kind;
  auto end_run = [&] {
    if (run_length == 0) return;
    std::string after = run_length == 1   ? ""
                        : run_length == 2 ? " (and so is the page after it)"
                                          : " (and so are the " + std::to_string(run_length - 1) + " pages after it)";
    s.note(run_first, "the page is " + run_kind + ", used by nothing and not marked free" + after);
    run_length = 0;
  };
  for (uint32_t p = 0; p < s.pages.size(); ++p) {
    const PageRecord& r = s.pages[p];
    if (r.system != Use::kNone) {
      if (r.free) s.fault(p, std::string("the page is ") + system_name(r.system) + " but is marked free");
      if (r.listed_by != 0)
        s.fault(p, std::string("the page is ") + system_name(r.system) + " but is in the usage map of " +
                       s.owner(r.listed_by).name + " too");
    } else if (r.listed_by != 0) {
      account_listed(s, p, r);
    } else if (r.reached_by != 0) {
      s.fault(p, "the page is part of " + s.owner(r.reached_by).name + " but in no usage map" +
                     (r.free ? ", and is marked free" : ""));
    } else if (!r.free && !r.uncovered) {
      std::string kind = kind_of_page(r);
      if (run_length > 0 && (kind != run_kind || run_first + run_length != p)) end_run();
      if (run_length++ == 0) {
        run_first = p;
        run_kind = std::move(kind);
      }
    }
  }
  end_run();
}

}  // namespace jet::integrity
