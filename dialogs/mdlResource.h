#pragma once

#include <QIcon>
#include <QString>

// The program's icon resources: "MAINICON" (the program icon) and "SMALLICON1" to
// "SMALLICON4" (16 x 16 frames of the receive animation; frame 4 is the steady icon).
namespace mdlResource {

// The icon resource of that name (any letter case); a null icon when there is no such resource.
QIcon LoadResIcon(const QString& Name);

} // namespace mdlResource
