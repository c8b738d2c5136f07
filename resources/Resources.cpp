// The icons are drawn by tools/make_icons.py and compiled in through icons.qrc; linking this
// object library into each program keeps their registration.
namespace quillet_resources { int anchor = 0; }
