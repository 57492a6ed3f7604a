#pragma once
// The kit's callback type and its do-nothing default.

#include <quendix/elements/elements_component.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace quendix {

// Every widget callback of the kit. A widget calls it in one of three ways:
//  - without an argument of its own: the argument is an invalid QVariant
//    (DefaultTextEdit1, menu actions);
//  - with the value of the Qt signal: the new text of a line edit, the checked flag of a
//    button or check box, the new index of a combo box;
//  - with the caller's `onClickArgs` (or a row or column number), which then replaces the
//    signal's value.
using Callback = std::function<void(const QVariant&)>;

// The default of every callback argument: accepts any of the calls above and does nothing.
void voidFunction(const QVariant& = QVariant());

// One entry of a drop-down menu: its text and the action run, without an argument, when
// the entry is triggered.
struct MenuEntry {
    QString text;
    Callback action = voidFunction;
};

namespace detail {
// An empty std::function would throw on the call; the kit treats it as "no callback".
inline Callback orVoid(Callback callback)
{
    return callback ? std::move(callback) : Callback(voidFunction);
}
}  // namespace detail

}  // namespace quendix
