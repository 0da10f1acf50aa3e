namespace nelo {}
