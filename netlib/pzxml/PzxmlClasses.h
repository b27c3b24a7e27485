#pragma once

// Makes PZXML.XMLDocument and PZXML.XMLHTTP known to the class registry by ProgID and class
// identifier. Safe to call more than once.
namespace pzxml {
void registerClasses();
} // namespace pzxml
