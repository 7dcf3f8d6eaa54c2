// The class library's foundation: CObject with run-time class information (dynamic and
// creatable classes found by name), the exceptions the library throws, CString, and the
// object collections CObArray and CObList. Nothing here touches windows; programs include
// platform/mfc/mfc.h, which brings this in.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/window.h"

typedef long LONG;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
typedef const char* LPCSTR;
typedef char* LPSTR;

class CObject;

// ---- Run-time classes ----------------------------------------------------------------
// One record per class declared dynamic: its name, size, base and (for creatable classes)
// a factory. Each is linked into the process's list when the program starts, so that a
// class can be found by its name.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                     // 0xFFFF: not serializable
  CObject* (*m_pfnCreateObject)();    // null unless the class is creatable
  CRuntimeClass* m_pBaseClass;        // null for CObject
  CRuntimeClass* m_pNextClass;        // the registration list

  // A new object of the class (null when it is not creatable or memory ran out).
  CObject* CreateObject();
  // Whether this class is `base` or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  // The registered class of that exact name (letter case counts), or null.
  static CRuntimeClass* FromName(const char* class_name);
};

// Registers a run-time class at start (IMPLEMENT_DYNAMIC makes one per class).
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* new_class);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)          \
 public:                                     \
  static CRuntimeClass class##class_name;    \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, factory)                   \
  CRuntimeClass class_name::class##class_name = {                                      \
      #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, factory,              \
      RUNTIME_CLASS(base_class_name), nullptr};                                        \
  static AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);             \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                 \
  CObject* class_name::CreateObject() { return new class_name; }         \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, class_name::CreateObject)

// ---- CObject ---------------------------------------------------------------------------
class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  // Whether the object's class is `cls` or derives from it.
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  // The diagnostic hook of every object: nothing to check by default.
  virtual void AssertValid() const {}

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// ---- Exceptions --------------------------------------------------------------------------
// Thrown as pointers and caught as `catch (CException* e) { ...; e->Delete(); }`. The
// library's memory and resource exceptions are objects of the library's own that Delete
// leaves alone (there may be no memory left to make one).
class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL auto_delete = TRUE) : m_bAutoDelete(auto_delete) {}
  void Delete();

 protected:
  BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL auto_delete = TRUE) : CException(auto_delete) {}
};

// A window class could not be registered, or a resource could not be loaded.
class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
 public:
  explicit CResourceException(BOOL auto_delete = TRUE) : CException(auto_delete) {}
};

// A field of a dialog's data exchange was refused; the user has been told already.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
 public:
  explicit CUserException(BOOL auto_delete = TRUE) : CException(auto_delete) {}
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();

// The module whose resources (strings, dialogs, icons) the library loads: the program's
// own (GetModuleHandle(nullptr)) unless set.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// ---- CString -------------------------------------------------------------------------------
// A text of bytes (UTF-8, the system's narrow text), never null: a default string is "".
class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const char* text);  // null: empty
  CString(const char* text, int length);
  CString(char c, int repeat = 1);
  CString(const std::string& text) : s_(text) {}
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* text);
  CString& operator=(char c);

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int index) const;  // 0 outside the text
  void SetAt(int index, char c);  // ignored outside the text
  char operator[](int index) const { return GetAt(index); }
  operator const char*() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  CString& operator+=(const CString& other);
  CString& operator+=(const char* text);
  CString& operator+=(char c);
  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);

  // Byte-wise comparisons: below 0, 0 or above 0.
  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;  // ASCII letters without regard to case
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  // Parts: counts past the text give what there is; negative counts give nothing.
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;
  // Positions from 0, -1 when not found.
  int Find(char c) const;
  int Find(const char* sub) const;
  int ReverseFind(char c) const;
  void MakeUpper();  // ASCII letters only
  void MakeLower();
  void TrimLeft();   // white space
  void TrimRight();

  // printf-style formatting (the C library's conversions, C locale).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  // The string `id` of the resource module; FALSE (and an empty string) when it is missing.
  BOOL LoadString(UINT id);

  // Direct access to room for `min_length` bytes and a terminator; ReleaseBuffer(-1) takes
  // the text up to its first zero, another length cuts it there.
  char* GetBuffer(int min_length);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);

 private:
  std::string s_;
};

// ---- Collections ---------------------------------------------------------------------------
// The collections hold object pointers they do not own; running out of memory throws
// CMemoryException.
class CObArray : public CObject {
  DECLARE_DYNAMIC(CObArray)
 public:
  CObArray() = default;
  int GetSize() const { return static_cast<int>(items_.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  // Grows with null pointers or drops the elements past `size`; `grow_by` is accepted for
  // the callers that give it and changes nothing.
  void SetSize(int size, int grow_by = -1);
  void FreeExtra();
  void RemoveAll() { items_.clear(); }
  // Indices outside the array: GetAt gives null, SetAt and RemoveAt do nothing.
  CObject* GetAt(int index) const;
  void SetAt(int index, CObject* element);
  CObject*& ElementAt(int index);  // the index must lie inside
  void SetAtGrow(int index, CObject* element);  // grows as needed; negative is ignored
  int Add(CObject* element);  // the new index
  void InsertAt(int index, CObject* element, int count = 1);  // past the end: appended
  void RemoveAt(int index, int count = 1);
  CObject* operator[](int index) const { return GetAt(index); }
  CObject*& operator[](int index) { return ElementAt(index); }

 private:
  std::vector<CObject*> items_;
};

struct __POSITION {};
typedef __POSITION* POSITION;  // a place in a list; null before the first and after the last

class CObList : public CObject {
  DECLARE_DYNAMIC(CObList)
 public:
  // The block size says how many nodes the list makes at a time; kept for the callers
  // that give it.
  explicit CObList(int block_size = 10);
  ~CObList() override;
  CObList(const CObList&) = delete;
  CObList& operator=(const CObList&) = delete;

  int GetCount() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }
  // The list must not be empty for these four.
  CObject*& GetHead();
  CObject*& GetTail();
  CObject* RemoveHead();
  CObject* RemoveTail();
  POSITION AddHead(CObject* element);
  POSITION AddTail(CObject* element);
  void AddTail(CObList* other);  // the other list's elements, in order
  void RemoveAll();

  POSITION GetHeadPosition() const;
  POSITION GetTailPosition() const;
  // The element at `position`, which moves to the next (previous) place.
  CObject*& GetNext(POSITION& position);
  CObject*& GetPrev(POSITION& position);
  CObject*& GetAt(POSITION position);
  void SetAt(POSITION position, CObject* element);
  void RemoveAt(POSITION position);
  POSITION InsertBefore(POSITION position, CObject* element);  // null: at the head
  POSITION InsertAfter(POSITION position, CObject* element);   // null: at the tail
  // The first place after `start` (null: from the head) holding `element`; null if none.
  POSITION Find(CObject* element, POSITION start = nullptr) const;
  POSITION FindIndex(int index) const;  // null outside the list

 private:
  struct Node;
  Node* make_node(CObject* element);
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int count_ = 0;
  int block_size_;
};
