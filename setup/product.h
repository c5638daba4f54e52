// Settings of the product that ships this setup program.
#pragma once

// The page that receives crash reports; the report's file name is appended as
// "?filename=...".
#define PRODUCT_CRASHUPLOADPAGE "https://www.quendal.example/common/crashreport.php"
