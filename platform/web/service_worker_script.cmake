# Writes the service worker OUT from its source IN for the site in SITE whose
# files are FILES (a ;-list of paths inside SITE): it fills in the SHA-256 of
# each file (@GP58_SITE_FILES@, a JSON object from the path relative to the
# site to its hash) and the build's name (@GP58_BUILD@), the first 16 hex
# digits of the hash of that list. Only the site's contents make the name, so
# the same files give the same worker and cache, and any change a new one.
set(entries "")
set(listing "")
list(SORT FILES)
foreach(file ${FILES})
  file(RELATIVE_PATH relative ${SITE} ${file})
  file(SHA256 ${file} hash)
  if(entries)
    string(APPEND entries ",\n")
  endif()
  string(APPEND entries "  \"${relative}\": \"${hash}\"")
  string(APPEND listing "${relative} ${hash}\n")
endforeach()
string(SHA256 build "${listing}")
string(SUBSTRING ${build} 0 16 GP58_BUILD)
set(GP58_SITE_FILES "{\n${entries}\n}")
configure_file(${IN} ${OUT}.partial @ONLY)
file(RENAME ${OUT}.partial ${OUT})
