/*
 * Holds ordered lists of owned child entities and finds them by name without regard to letter
 * case. Insert, PutItem and Extract keep three things in step: the child's owner, the name index
 * and the section hook, which hears of each change through Notify. A plain group finds names by
 * scanning, while a table looks them up in buckets of child pointers and rebuilds these when their
 * entry count differs from the child count. Hashing and comparing share one fold table, so names
 * that compare equal also hash equally.
 */
#include "model/groups.h"

#include <algorithm>
#include <array>

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/entity_cast.h"

namespace plotwright {

namespace {

// Maps a small letter to its capital within the code page and leaves other bytes alone. 0xE9
// becomes 0xC9, but 0xF7 is the division sign, and subtracting 32 would merge it with the
// multiplication sign at 0xD7.
constexpr unsigned char FoldCharRule(unsigned char c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // Code page 1252: accented small letters and the three letter pairs outside
  // the Latin-1 block.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16);
  // The capital of this letter lies outside the regular block, so neither subtraction reaches it.
  if (c == 0xFF) return 0x9F;
  return c;
}

// Every name lookup folds each byte twice (hash and compare): one table load
// instead of the chain of tests.
constexpr std::array<unsigned char, 256> kFoldTable = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = FoldCharRule(static_cast<unsigned char>(c));
  return table;
}();

unsigned char FoldChar(unsigned char c) noexcept { return kFoldTable[c]; }

}  // namespace

// Folding replaces byte by byte, so the key has the length of the name.
std::string FoldNameKey(std::string_view name) {
  std::string key(name);
  for (char& ch : key) ch = static_cast<char>(FoldChar(static_cast<unsigned char>(ch)));
  return key;
}

// Must fold exactly as SameNames does: "Wall" and "WALL" have to give one hash value, or a hashed
// lookup would miss names that compare equal.
std::size_t TsgNameHash::operator()(std::string_view name) const noexcept {
  // FNV-1a over the folded bytes.
  std::size_t h = 1469598103934665603ull;
  for (char ch : name) {
    h ^= FoldChar(static_cast<unsigned char>(ch));
    h *= 1099511628211ull;
  }
  return h;
}

bool SameNames(std::string_view a, std::string_view b) noexcept {
  // Folding never changes the length, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(static_cast<unsigned char>(a[i])) != FoldChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// TsgDXFGroup

TsgDXFGroup::~TsgDXFGroup() {
  // Children are freed last to first; a table record that something still
  // references is handed over to its references instead. The children of a
  // child group join the work list before that group goes, so nesting of any
  // depth is freed without recursion.
  std::vector<TsgEntityPtr> work;
  work.swap(children_);
  while (!work.empty()) {
    // The child leaves the work list before its own children are pushed, since a push may
    // reallocate the list and would otherwise bury the entry to be popped. For children A and G,
    // where G holds x and y, the order is G, y, x, A.
    TsgEntityPtr child = std::move(work.back());
    work.pop_back();
    if (!child) continue;
    child->SetOwner(nullptr);
    const TsgNamedItem* holder = child->NameHolder();
    // A referenced group lives on with its references, so it keeps its children; only a group
    // about to go is emptied here.
    const bool referenced = holder && holder->RefCount > 0;
    if (auto* group = EntityCast<TsgDXFGroup>(child.get()); group && !referenced) {
      for (TsgEntityPtr& grandchild : group->children_) {
        if (!grandchild) continue;
        grandchild->SetOwner(nullptr);
        work.push_back(std::move(grandchild));
      }
      group->children_.clear();
    }
    DisposeEntity(std::move(child));
  }
}

// Out of range gives nullptr, which lets FindByName pass on the -1 of a failed search.
TsgDXFEntity* TsgDXFGroup::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

// The box is rebuilt from nothing on each call. Hidden children add nothing, and with no visible
// child it stays EmptyBox.
void TsgDXFGroup::Prepare(TsgDXFConverter* converter) {
  TsgDXFObjectEntity::Prepare(converter);
  box_ = EmptyBox;
  for (const TsgEntityPtr& child : children_)
    if (child && child->Visible()) UnionBox(box_, child->GetBox());
}

// The size is read again on each turn, so a child appended by a callback is visited in the same
// pass.
void TsgDXFGroup::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  // By index: a callback may not add children, but must not crash us if it does.
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (TsgDXFEntity* child = children_[i].get()) child->Iterate(converter, params);
}

void TsgDXFGroup::Notify(TsgDXFEntity* child, TsgNotifyAction action) {
  if (hook_ != TsgSectionHook::None && hookConverter_)
    hookConverter_->SectionChanged(hook_, this, child, action);
}

bool TsgDXFGroup::AcceptsChild(const TsgDXFEntity& child) const { return child.Kind() != ceSeqend; }

// The list is swapped out first, so a listener called by Notify already sees the group empty. All
// removals are announced before the first child is disposed, which keeps every pointer passed to a
// listener valid during the call. The flag is ignored.
void TsgDXFGroup::ClearChildren(bool) {
  // Children are always owned here, so clearing always frees them (records
  // still referenced pass to their references).
  std::vector<TsgEntityPtr> old;
  old.swap(children_);
  for (TsgEntityPtr& child : old) {
    if (!child) continue;
    child->SetOwner(nullptr);
    Notify(child.get(), naRemoved);
  }
  while (!old.empty()) {
    DisposeEntity(std::move(old.back()));
    old.pop_back();
  }
}

// Returns -1 when the child is refused; the caller's pointer then still owns it, because Insert
// moves from it only after its checks.
int TsgDXFGroup::Add(TsgEntityPtr& child) {
  const int index = Count();
  return Insert(index, child) ? index : -1;
}

TsgEntityPtr TsgDXFGroup::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  TsgEntityPtr child = std::move(children_[static_cast<std::size_t>(index)]);
  children_.erase(children_.begin() + index);
  if (child) {
    // The name index and the listener are told while the child is still alive; ownership then
    // passes to the caller.
    UnindexName(child.get());
    child->SetOwner(nullptr);
    Notify(child.get(), naExtracted);
  }
  return child;
}

// Only positions change, so owners stay as they are and no listener is called.
void TsgDXFGroup::Exchange(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
  std::swap(children_[static_cast<std::size_t>(i)], children_[static_cast<std::size_t>(j)]);
}

int TsgDXFGroup::IndexOf(const TsgDXFEntity* child) const {
  if (!child) return -1;
  for (int i = Count() - 1; i >= 0; --i)
    if (children_[static_cast<std::size_t>(i)].get() == child) return i;
  return -1;
}

// Searches from the end, so the last of several equal names wins. A child without a name is
// matched by its default name.
int TsgDXFGroup::IndexOfName(std::string_view name) const {
  for (int i = Count() - 1; i >= 0; --i) {
    const TsgDXFEntity* child = children_[static_cast<std::size_t>(i)].get();
    if (!child) continue;
    std::string n = child->Name();
    if (n.empty()) n = child->DefaultName();
    if (SameNames(n, name)) return i;
  }
  return -1;
}

bool TsgDXFGroup::Insert(int index, TsgEntityPtr& child) {
  if (!child || !AcceptsChild(*child)) return false;
  // Positions outside the list are clamped: with 4 children, -3 inserts at 0 and 10 at 4.
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  // The plain pointer is kept because the move below hands the child to the list. The owner is set
  // before the index and the listener see the child.
  TsgDXFEntity* raw = child.get();
  children_.insert(children_.begin() + index, std::move(child));
  raw->SetOwner(this);
  IndexName(raw);
  Notify(raw, naAdded);
  return true;
}

TsgDXFEntity* TsgDXFGroup::FindByName(std::string_view name) const {
  return Item(IndexOfName(name));
}

// Returns the replaced child, now owned by the caller. A refused call also returns nullptr, but
// leaves the slot and the caller's child untouched.
TsgEntityPtr TsgDXFGroup::PutItem(int index, TsgEntityPtr& child) {
  if (index < 0 || index >= Count() || !child || !AcceptsChild(*child)) return nullptr;
  TsgEntityPtr old = std::move(children_[static_cast<std::size_t>(index)]);
  if (old) {
    UnindexName(old.get());
    old->SetOwner(nullptr);
    Notify(old.get(), naRemoved);
  }
  TsgDXFEntity* raw = child.get();
  children_[static_cast<std::size_t>(index)] = std::move(child);
  raw->SetOwner(this);
  IndexName(raw);
  Notify(raw, naAdded);
  return old;
}

// Entry k of the order names the old position of the child that moves to position k: A, B, C with
// {2, 0, 1} becomes C, A, B. The whole order is checked before anything moves, so a bad one
// changes nothing. Equal size, valid range and no repeats together prove a permutation.
void TsgDXFGroup::Reorder(const std::vector<int>& order) {
  if (order.size() != children_.size()) return;
  std::vector<TsgEntityPtr> next;
  next.reserve(children_.size());
  std::vector<bool> used(children_.size(), false);
  for (int k : order) {
    if (k < 0 || static_cast<std::size_t>(k) >= children_.size() ||
        used[static_cast<std::size_t>(k)])
      return;  // not a permutation: keep the order as it is
    used[static_cast<std::size_t>(k)] = true;
  }
  for (int k : order) next.push_back(std::move(children_[static_cast<std::size_t>(k)]));
  children_.swap(next);
}

// ---------------------------------------------------------------------------
// TsgDXFGroupName

std::string TsgDXFGroupName::Name() const { return named_.Name; }

// The entry is taken out under the old name and put back under the new one. Changing the name
// first would make the table look in the wrong bucket and fall back to its full search.
void TsgDXFGroupName::SetName(const std::string& name) {
  TsgDXFEntity* owner = Owner();
  if (owner) owner->UnindexName(this);
  named_.Name = name;
  if (owner) owner->IndexName(this);
}

void TsgDXFGroupName::Assign(const TsgDXFEntity& source) {
  TsgDXFGroup::Assign(source);
  // Going through SetName keeps the owner's index in step with the copied name.
  SetName(source.Name());
}

// ---------------------------------------------------------------------------
// TsgDXFTable

void TsgDXFTable::IndexName(TsgDXFEntity* child) {
  if (!child) return;
  index_[child->Name()].push_back(child);
  ++indexedCount_;
}

// Tries the bucket of the current name first, then all buckets by pointer. Emptied buckets are
// dropped, and a child that is not indexed leaves the count unchanged.
void TsgDXFTable::UnindexName(TsgDXFEntity* child) {
  if (!child) return;
  auto it = index_.find(std::string_view(child->Name()));
  if (it != index_.end()) {
    auto& bucket = it->second;
    auto pos = std::find(bucket.begin(), bucket.end(), child);
    if (pos != bucket.end()) {
      bucket.erase(pos);
      if (bucket.empty()) index_.erase(it);
      --indexedCount_;
      return;
    }
  }
  // The name changed behind the index's back: find the entry the slow way.
  for (auto b = index_.begin(); b != index_.end(); ++b) {
    auto pos = std::find(b->second.begin(), b->second.end(), child);
    if (pos != b->second.end()) {
      b->second.erase(pos);
      if (b->second.empty()) index_.erase(b);
      --indexedCount_;
      return;
    }
  }
}

// A count mismatch, such as 3 children and 2 entries, means the list changed without the index, so
// it is rebuilt first. A lookup on a const table can therefore write to the index. Of equal names,
// the one indexed first is returned.
TsgDXFEntity* TsgDXFTable::FindByName(std::string_view name) const {
  if (indexedCount_ != Count()) const_cast<TsgDXFTable*>(this)->RebuildIndex();
  auto it = index_.find(name);
  if (it == index_.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

// The index holds plain pointers, so it is emptied before the children are freed. The second pass
// drops entries added while the base class was notifying and disposing.
void TsgDXFTable::ClearChildren(bool free) {
  index_.clear();
  indexedCount_ = 0;
  TsgDXFGroupName::ClearChildren(free);
  index_.clear();
  indexedCount_ = 0;
}

// Refills the buckets in child order, so equal names again stand as they do in the list.
void TsgDXFTable::RebuildIndex() {
  index_.clear();
  indexedCount_ = 0;
  for (const TsgEntityPtr& child : children_)
    if (child) IndexName(child.get());
}

void TsgDXFTable::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFGroupName::ResolveReferences(converter);
  if (indexedCount_ != Count()) RebuildIndex();
}

}  // namespace plotwright
