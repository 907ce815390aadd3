# ylem_project_sources(OUT source_dir): every C and C++ source of the project
# that the layout rules cover, sorted; generated sources kept byte for byte
# as expected output (tests/ylem-genmarshal/golden) are left out.
function(ylem_project_sources out source_dir)
  set(patterns)
  foreach(dir bench examples fuzz include platform tests yio ylem yobject)
    foreach(ext c cc h)
      list(APPEND patterns "${source_dir}/${dir}/*.${ext}")
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources ${patterns})
  list(FILTER sources EXCLUDE REGEX "/tests/ylem-genmarshal/golden/")
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
