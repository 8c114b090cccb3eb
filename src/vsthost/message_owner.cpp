/*
 * Keeps one owner window per thread; nested scopes must end in reverse order to restore it
 * correctly.
 */
#include "vsthost/message_owner.h"

namespace ambrelink {
namespace {

thread_local HWND currentOwner = nullptr;

}  // namespace

HWND messageOwner() { return currentOwner; }

MessageOwnerScope::MessageOwnerScope(HWND owner) : previous(currentOwner) { currentOwner = owner; }

MessageOwnerScope::~MessageOwnerScope() { currentOwner = previous; }

}  // namespace ambrelink
