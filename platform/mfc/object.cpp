// Run-time classes and their registration list, the exceptions, and the collections of
// object pointers. CString is in string.cpp.

#include "platform/mfc/object.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <new>

// ---- Run-time classes ------------------------------------------------------------------
namespace {
// The head of the registration list. Classes link themselves in while the program's
// static objects are made; the head is constant-initialised, so it is there first.
constinit CRuntimeClass* g_first_class = nullptr;
}  // namespace

// Written out in full because CObject has no base for the macros to name; the null base is what
// ends the walk in IsDerivedFrom.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                       nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

// Pushes the record onto the front of the list. A record may be linked only once: linking the head
// again would make it its own successor, and FromName could loop forever.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* new_class) {
  new_class->m_pNextClass = g_first_class;
  g_first_class = new_class;
}

CObject* CRuntimeClass::CreateObject() {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    // Only std::bad_alloc becomes null; anything else a constructor throws, a CException pointer
    // included, goes on to the caller.
    return nullptr;
  }
}

// Compares record addresses, not names; a class counts as derived from itself, and a null base
// gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* class_name) {
  if (!class_name) return nullptr;
  for (CRuntimeClass* c = g_first_class; c; c = c->m_pNextClass)
    if (std::strcmp(c->m_lpszClassName, class_name) == 0) return c;
  return nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

// The virtual call gives the object's actual class; a class that declares no run-time class
// answers as its nearest base that does.
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
  return GetRuntimeClass()->IsDerivedFrom(cls);
}

// ---- Exceptions -------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)

void CException::Delete() {
  // An exception that deletes itself must come from new, and the pointer is dead after this.
  if (m_bAutoDelete) delete this;
}

void AfxThrowMemoryException() {
  // FALSE keeps Delete off this static object; every throw from here shares it, and it takes no
  // heap memory.
  static CMemoryException memory(FALSE);
  throw &memory;
}

void AfxThrowResourceException() {
  static CResourceException resource(FALSE);
  throw &resource;
}

void AfxThrowUserException() {
  static CUserException user(FALSE);
  throw &user;
}

// ---- CObArray -----------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CObArray, CObject)

namespace {
// Runs a growing step of a collection, turning the standard library's failure into the
// library's exception.
template <typename F>
void growing(F&& step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  } catch (const std::length_error&) {
    // A size beyond what the vector can ever hold is reported like exhausted memory.
    AfxThrowMemoryException();
  }
}
}  // namespace

void CObArray::SetSize(int size, int) {
  if (size < 0) size = 0;
  growing([&] { items_.resize(static_cast<size_t>(size), nullptr); });
}

void CObArray::FreeExtra() { items_.shrink_to_fit(); }

CObject* CObArray::GetAt(int index) const {
  return index >= 0 && index < GetSize() ? items_[static_cast<size_t>(index)] : nullptr;
}

void CObArray::SetAt(int index, CObject* element) {
  if (index >= 0 && index < GetSize()) items_[static_cast<size_t>(index)] = element;
}

// at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and fails
// the same test. Indexing a non-const array ends here, while a const one gets null from GetAt.
CObject*& CObArray::ElementAt(int index) { return items_.at(static_cast<size_t>(index)); }

void CObArray::SetAtGrow(int index, CObject* element) {
  if (index < 0) return;
  // With 3 elements, index 5 sets the size to 6: slots 3 and 4 are null and slot 5 takes the
  // element.
  if (index >= GetSize()) SetSize(index + 1);
  items_[static_cast<size_t>(index)] = element;
}

int CObArray::Add(CObject* element) {
  growing([&] { items_.push_back(element); });
  return GetUpperBound();
}

void CObArray::InsertAt(int index, CObject* element, int count) {
  if (index < 0 || count <= 0) return;
  if (index > GetSize()) index = GetSize();
  growing([&] { items_.insert(items_.begin() + index, static_cast<size_t>(count), element); });
}

void CObArray::RemoveAt(int index, int count) {
  if (index < 0 || index >= GetSize() || count <= 0) return;
  // With 5 elements, index 3 and count 10, last is 5 and elements 3 and 4 go.
  const int last = std::min(GetSize(), index + count);
  items_.erase(items_.begin() + index, items_.begin() + last);
}

// ---- CObList ------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CObList, CObject)

struct CObList::Node : __POSITION {
  // Deriving from the empty __POSITION lets callers hold a node as a POSITION, which static_cast
  // turns back.
  Node* next = nullptr;
  Node* prev = nullptr;
  CObject* data = nullptr;
};

CObList::CObList(int block_size) : block_size_(block_size > 0 ? block_size : 10) {}

CObList::~CObList() { RemoveAll(); }

CObList::Node* CObList::make_node(CObject* element) {
  Node* n = new (std::nothrow) Node;
  if (!n) AfxThrowMemoryException();
  n->data = element;
  return n;
}

CObject*& CObList::GetHead() { return head_->data; }
CObject*& CObList::GetTail() { return tail_->data; }

CObject* CObList::RemoveHead() {
  // Saved first, since RemoveAt frees the node.
  CObject* data = head_->data;
  RemoveAt(head_);
  return data;
}

CObject* CObList::RemoveTail() {
  CObject* data = tail_->data;
  RemoveAt(tail_);
  return data;
}

POSITION CObList::AddHead(CObject* element) { return InsertBefore(nullptr, element); }
POSITION CObList::AddTail(CObject* element) { return InsertAfter(nullptr, element); }

void CObList::AddTail(CObList* other) {
  // Appending a list to itself would never end, as the loop would keep reaching the nodes it adds.
  if (!other || other == this) return;
  for (Node* n = other->head_; n; n = n->next) AddTail(n->data);
}

void CObList::RemoveAll() {
  for (Node* n = head_; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
}

POSITION CObList::GetHeadPosition() const { return head_; }
POSITION CObList::GetTailPosition() const { return tail_; }

CObject*& CObList::GetNext(POSITION& position) {
  Node* n = static_cast<Node*>(position);
  // The position becomes null after the last element, which is what ends a caller's loop; it must
  // not be null on entry.
  position = n->next;
  return n->data;
}

CObject*& CObList::GetPrev(POSITION& position) {
  Node* n = static_cast<Node*>(position);
  position = n->prev;
  return n->data;
}

CObject*& CObList::GetAt(POSITION position) { return static_cast<Node*>(position)->data; }

void CObList::SetAt(POSITION position, CObject* element) {
  static_cast<Node*>(position)->data = element;
}

// Where a neighbour is missing, head_ or tail_ takes the link instead, so removing the only node
// leaves both null. Positions still naming the node are dead afterwards.
void CObList::RemoveAt(POSITION position) {
  Node* n = static_cast<Node*>(position);
  if (!n) return;
  (n->prev ? n->prev->next : head_) = n->next;
  (n->next ? n->next->prev : tail_) = n->prev;
  delete n;
  --count_;
}

POSITION CObList::InsertBefore(POSITION position, CObject* element) {
  Node* at = position ? static_cast<Node*>(position) : head_;
  // Made before any link changes, so a throw leaves the list as it was.
  Node* n = make_node(element);
  if (!at) {
    head_ = tail_ = n;
  } else {
    n->next = at;
    n->prev = at->prev;
    (at->prev ? at->prev->next : head_) = n;
    // Set last, because the line above still needs the old at->prev.
    at->prev = n;
  }
  ++count_;
  return n;
}

POSITION CObList::InsertAfter(POSITION position, CObject* element) {
  Node* at = position ? static_cast<Node*>(position) : tail_;
  Node* n = make_node(element);
  // Null only for an empty list, since a null position has already become tail_.
  if (!at) {
    head_ = tail_ = n;
  } else {
    n->prev = at;
    n->next = at->next;
    (at->next ? at->next->prev : tail_) = n;
    at->next = n;
  }
  ++count_;
  return n;
}

POSITION CObList::Find(CObject* element, POSITION start) const {
  // The search begins one past `start`, so passing the last result back finds the next match.
  for (Node* n = start ? static_cast<Node*>(start)->next : head_; n; n = n->next)
    if (n->data == element) return n;
  return nullptr;
}

POSITION CObList::FindIndex(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  Node* n = head_;
  while (index-- > 0) n = n->next;
  return n;
}
