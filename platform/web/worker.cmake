# Writes the page's service worker into the site (cmake -DSITE=... -DWORKER=... -P worker.cmake), its
# version made from every other file of the site: a new build of any of them gives a new worker, which
# the browsers install anew, making a fresh offline copy. The file is rewritten only when it changes.
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
foreach(name IN LISTS files)
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 KOR_SITE_VERSION)
configure_file("${WORKER}" "${SITE}/sw.js" @ONLY)
