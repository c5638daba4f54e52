// Settings of the product that ships this setup program.
#pragma once

// The page that receives crash reports; the report's file name is appended as
// "?filename=...".
#define PRODUCT_CRASHUPLOADPAGE "https://www.quendal.example/common/crashreport.php"
// The maker's name and web address, as Windows lists them with the installed program.
#define PRODUCT_PUBLISHER "Quendal"
#define PRODUCT_URLINFOABOUT "https://www.quendal.example/"
// The removal feedback mail: recipient and mail server, separated by ";", for a product
// whose uninstall record names none; and the anonymous sender and the domain of mails.
#define PRODUCT_FEEDBACKMAIL "feedback@quendal.example;mail.quendal.example"
#define PRODUCT_MAILSENDER "anonymous@quendal.example"
#define PRODUCT_MAILDOMAIN "quendal.example"
