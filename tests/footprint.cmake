# The hook library's image as the loader sees it (read with the cross binutils, no Wine).
if(WIN32 AND MINGW)
  add_test(NAME footprint_lib_image
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/image/lib_image_test.sh $<TARGET_FILE:TavrelLib>)
endif()
