// Keeps the resource library non-empty before any icon is added.
namespace quillet_resources { int anchor = 0; }
