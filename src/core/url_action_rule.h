#pragma once

namespace zq {

// What the window's engine may do for a document, decided by the host and
// not by the zone settings in the user's registry, which any program of the
// user can change: the elevated engine would otherwise create controls,
// run plug-ins or start programs for any script in the window as the user's
// settings allow.
enum class UrlPolicy {
  allow,
  disallow,
  engines,  // the engine's own choice, where that choice is harmless
};

// The decision for the engine's URL action `action` (its documented number,
// URLACTION_*) in a document that is `trusted`: of the start URL's origin
// or of one of the build's further origins. No control, plug-in,
// applet, binary behavior or shell action runs for any document; script
// runs, and downloads are offered (to the host's own download manager), only
// for documents of those origins; settings that relax the engine's own
// protections are refused; what is left (cookies, form posts, fonts, mixed
// content, …) is the engine's choice for those origins and refused for others.
UrlPolicy decideUrlAction(unsigned long action, bool trusted);

}  // namespace zq
