set(MERIDOR_APP_SOURCES
  app/meridor.cpp
  app/program.cpp
  app/system_types.cpp
)
