# The rule for the start URL that the build takes, applied at configure time.
# Its documents get the bridge, and through it the account's files, so they
# must come from a source nobody on the network can replace: https with a
# host, a file: URL, or plain http only to a loopback host (localhost,
# 127.0.0.0/8, [::1]) for development. src/core/start_url.cpp holds the same
# rule; tests/unit/start_url_cases.inc is the table both are checked against.

# Sets OUT_VAR to TRUE when URL may be the start URL, FALSE otherwise.
function(zq_start_url_allowed url out_var)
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
function(zq_require_start_url url)
  zq_start_url_allowed("${url}" allowed)
  if(NOT allowed)
    message(FATAL_ERROR
      "ZQ_START_URL \"${url}\" is refused: the start URL's documents get the "
      "account's files through the bridge, so the start URL must be https://HOST/..., "
      "a file: URL, or http:// to a loopback host (localhost, 127.x.x.x, [::1]) "
      "for development.")
  endif()
endfunction()
