# The rule for the start URL that the build takes, applied at configure time.
# Its documents get the bridge, and through it the account's files, so they
# must come from a source nobody on the network can replace: https with a
# host, a file: URL, or, in a development build (ZQ_DEBUG=ON) only, plain
# http to a loopback host (localhost, 127.0.0.0/8, [::1]). A release build
# refuses loopback: any program of the user can listen on that port before
# the host starts. src/core/start_url.cpp holds the same rule;
# tests/unit/start_url_cases.inc is the table both are checked against.

# Sets OUT_VAR to TRUE when URL may be the start URL of a development build
# (DEVELOPMENT true) or a release build, FALSE otherwise.
function(zq_start_url_allowed url development out_var)
  set(${out_var} FALSE PARENT_SCOPE)
  # Printable ASCII only: no blanks, control characters or raw non-ASCII
  # bytes (a URL carries those percent-escaped).
  if(NOT url MATCHES "^[!-~]+$")
    return()
  endif()
  string(TOLOWER "${url}" lower)
  if(lower MATCHES "^file:")
    if(lower MATCHES "^file://[^/]*/.")
      set(${out_var} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(NOT lower MATCHES "^(https?)://([^/?#]*)")
    return()
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  set(authority "${CMAKE_MATCH_2}")
  if(authority MATCHES "[@\\\\]")
    return()
  endif()
  # The host is the authority without a port; an IPv6 literal keeps its
  # brackets. (Each MATCHES is tested on its own: a failed one clears the
  # groups of an earlier one.)
  if(authority MATCHES "^(\\[[0-9a-f:.]+\\])(:[0-9]*)?$")
    set(host "${CMAKE_MATCH_1}")
  elseif(authority MATCHES "^([^]:[]+)(:[0-9]*)?$")
    set(host "${CMAKE_MATCH_1}")
  else()
    return()
  endif()
  if(scheme STREQUAL "https")
    set(${out_var} TRUE PARENT_SCOPE)
    return()
  endif()
  if(NOT development)
    return()
  endif()
  if(host STREQUAL "localhost" OR host STREQUAL "[::1]")
    set(${out_var} TRUE PARENT_SCOPE)
    return()
  endif()
  if(host MATCHES "^127\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    foreach(part IN ITEMS "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
      string(LENGTH "${part}" digits)
      if(digits GREATER 3 OR part GREATER 255)
        return()
      endif()
    endforeach()
    set(${out_var} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Stops the configuration with a clear message when URL is refused.
function(zq_require_start_url url development)
  zq_start_url_allowed("${url}" "${development}" allowed)
  if(NOT allowed AND NOT development)
    zq_start_url_allowed("${url}" TRUE allowed_in_development)
    if(allowed_in_development)
      message(FATAL_ERROR
        "ZQ_START_URL \"${url}\" is refused in a release build: any program of the "
        "user can listen on a loopback port before the host starts and would get the "
        "account's files through the bridge. Use it in a development build only "
        "(-DZQ_DEBUG=ON), or give an https:// or file: start URL.")
    endif()
  endif()
  if(NOT allowed)
    message(FATAL_ERROR
      "ZQ_START_URL \"${url}\" is refused: the start URL's documents get the "
      "account's files through the bridge, so the start URL must be https://HOST/..., "
      "a file: URL, or, in a development build (-DZQ_DEBUG=ON), http:// to a loopback "
      "host (localhost, 127.x.x.x, [::1]).")
  endif()
endfunction()

# Further origins that the window's top level may show (a sign-in hop): each
# https://HOST with an optional port and nothing after it. They run in the
# host's engine, so they too must come from a source nobody on the network
# can replace; they never get the bridge.
function(zq_require_extra_origins origins)
  foreach(origin IN LISTS origins)
    string(TOLOWER "${origin}" lower)
    if(NOT lower MATCHES "^https://[a-z0-9.-]+(:[0-9]+)?$")
      message(FATAL_ERROR
        "ZQ_EXTRA_ORIGINS entry \"${origin}\" is refused: each entry must be an origin "
        "https://HOST or https://HOST:PORT, with no path, user information or other scheme.")
    endif()
  endforeach()
endfunction()
