<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>Ui</name>
    <message>
        <source>第%1檔案%2 Byte</source>
        <translation>Piece %1: %2 bytes</translation>
    </message>
    <message>
        <source>KPX檔的位置</source>
        <translation>KPX file</translation>
    </message>
    <message>
        <source>%1請指示一下</source>
        <translation>%1…</translation>
    </message>
    <message>
        <source>復原位置</source>
        <translation>Restore to</translation>
    </message>
    <message>
        <source>請問這個檔案復原的位置在哪裡啊</source>
        <translation>Choose the folder</translation>
    </message>
    <message>
        <source>變更復原檔名</source>
        <translation>Rename restored file</translation>
    </message>
    <message>
        <source>密碼</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>檔案資訊</source>
        <translation>File information</translation>
    </message>
    <message>
        <source>檢查時只顯示有錯誤檔案</source>
        <translation>Show only bad pieces</translation>
    </message>
    <message>
        <source>檢查時不顯示大小有問題的檔案</source>
        <translation>Hide pieces of the wrong size</translation>
    </message>
    <message>
        <source>檢查時錯誤的種類以排序顯示</source>
        <translation>Sort the check&apos;s results by kind</translation>
    </message>
    <message>
        <source>取出偽裝頭端部分</source>
        <translation>Extract disguise pictures</translation>
    </message>
    <message>
        <source>搜尋子目錄</source>
        <translation>Search subfolders</translation>
    </message>
    <message>
        <source>只有本層</source>
        <translation>This folder only</translation>
    </message>
    <message>
        <source>往下1層</source>
        <translation>1 level down</translation>
    </message>
    <message>
        <source>往下2層</source>
        <translation>2 levels down</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>刪除分割檔案</source>
        <translation>Delete pieces</translation>
    </message>
    <message>
        <source>檔案輸出</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>簡易URL抽出</source>
        <translation>Extract URLs</translation>
    </message>
    <message>
        <source>請選擇要輸出的檔案</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>清單檔  (*.TXT,*.LOG)|*.TXT;*.LOG|全部  (*.*)|*.*</source>
        <translation>Reports (*.TXT,*.LOG)|*.TXT;*.LOG|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>請指定清單檔案</source>
        <translation>Choose the list of URLs</translation>
    </message>
    <message>
        <source>清單檔(*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.* </source>
        <translation>Lists (*.LST,*.TXT)|*.LST;*.TXT|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>清單檔 (*.LST,*.TXT)|*.LST;*.TXT|全部  (*.*)|*.*</source>
        <translation>Lists (*.LST,*.TXT)|*.LST;*.TXT|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>PLOVA 版本 1.41</source>
        <translation>PLOVA version 1.41</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>結束</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>全部  (*.*)|*.*</source>
        <translation>All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>KPX檔案(*.KPX)|*.KPX|全部  (*.*)|*.*</source>
        <translation>KPX files (*.KPX)|*.KPX|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>歡迎使用 %1</source>
        <translation>Welcome to %1</translation>
    </message>
    <message>
        <source>分割</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>再分割</source>
        <translation>Re-split</translation>
    </message>
    <message>
        <source>結合</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>僅KPX</source>
        <translation>KPX only</translation>
    </message>
    <message>
        <source>全選</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>檢查</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>不單只有KPX製作出來而已
分割當中將暫時出現臨時的KPX檔案</source>
        <translation>The KPX file is not made on its own:
a temporary KPX file appears while the split runs</translation>
    </message>
    <message>
        <source>KPX檔案埋入注意事項</source>
        <translation>Embedding the KPX file</translation>
    </message>
    <message>
        <source>確定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ﾌﾟﾗｸﾞｲﾝﾌｧｲﾙ名一覧</source>
        <translation>Plugin files</translation>
    </message>
    <message>
        <source>製作偽裝外掛圖片</source>
        <translation>Plugin editor</translation>
    </message>
    <message>
        <source>檔案名稱</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>只有儲存前面檔名,後面副檔名去除掉</source>
        <translation>Saved under the name without its extension</translation>
    </message>
    <message>
        <source>瀏覽現在的檔名</source>
        <translation>Browse for a name</translation>
    </message>
    <message>
        <source>附註</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>請輸入</source>
        <translation>Enter a comment</translation>
    </message>
    <message>
        <source>偽裝資料檔名</source>
        <translation>Disguise pictures</translation>
    </message>
    <message>
        <source>將檔案拖曳進來</source>
        <translation>Drop picture files here</translation>
    </message>
    <message>
        <source>只有jpg,png,gif</source>
        <translation>Only jpg, png, gif</translation>
    </message>
    <message>
        <source>檢查時除了指定的副檔名以外將會消失</source>
        <translation>When ticked, other files are left out</translation>
    </message>
    <message>
        <source>清單刪除</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>消去圖片檔案清單</source>
        <translation>Clear the list of pictures</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>New</translation>
    </message>
    <message>
        <source>清除現在的設定</source>
        <translation>Clear the current plugin</translation>
    </message>
    <message>
        <source>儲存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>把所做的外掛存到現在的設定</source>
        <translation>Save the plugin</translation>
    </message>
    <message>
        <source>製作偽裝外掛圖片結束</source>
        <translation>Close the plugin editor</translation>
    </message>
    <message>
        <source>找不到外掛程式資料夾</source>
        <translation>The plugin folder was not found</translation>
    </message>
    <message>
        <source>啟動錯誤</source>
        <translation>Start error</translation>
    </message>
    <message>
        <source>分割來源檔案</source>
        <translation>Source file</translation>
    </message>
    <message>
        <source>再分割位置</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>分割來源檔案位置</source>
        <translation>Source file&apos;s folder</translation>
    </message>
    <message>
        <source>根據子目錄來分配做分割設定</source>
        <translation>Use the split&apos;s subfolder settings</translation>
    </message>
    <message>
        <source>全部解除</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>%1無法寫入</source>
        <translation>%1: cannot write</translation>
    </message>
    <message>
        <source>檔名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>附註等</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>資料</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>資料大小</source>
        <translation>Data size</translation>
    </message>
    <message>
        <source>處理結束時以訊息框來通知顯示</source>
        <translation>Show a message when a job ends</translation>
    </message>
    <message>
        <source>分割時所使用的偽裝外掛</source>
        <translation>Disguise pieces with a plugin when splitting</translation>
    </message>
    <message>
        <source>資料是隨機選擇</source>
        <translation>Choose pictures at random</translation>
    </message>
    <message>
        <source>外掛編輯器</source>
        <translation>Plugin editor</translation>
    </message>
    <message>
        <source>取出資料</source>
        <translation>Extract pictures</translation>
    </message>
    <message>
        <source>KPX檔埋入最後一個檔案</source>
        <translation>Embed the KPX file in the last piece</translation>
    </message>
    <message>
        <source>分割寫入</source>
        <translation>Write in chunks</translation>
    </message>
    <message>
        <source>最前面顯示</source>
        <translation>Stay on top</translation>
    </message>
    <message>
        <source>復原檔案屬性</source>
        <translation>Restore file attributes</translation>
    </message>
    <message>
        <source>結合時不檢查CRC</source>
        <translation>Do not verify the CRC when joining</translation>
    </message>
    <message>
        <source>檢查時如果有發現錯誤檔案就自動刪除</source>
        <translation>Delete bad pieces found by a check</translation>
    </message>
    <message>
        <source>檢查時如果沒有發現錯誤就自動結合</source>
        <translation>Join when a check finds no errors</translation>
    </message>
    <message>
        <source>結合後分割檔案自動刪除</source>
        <translation>Delete the pieces after joining</translation>
    </message>
    <message>
        <source>不要殘留密碼跟附註在裡面</source>
        <translation>Do not keep passwords and comments</translation>
    </message>
    <message>
        <source>刪除時移動到資源回收筒</source>
        <translation>Move deleted files to the trash</translation>
    </message>
    <message>
        <source>分割時製作修復資料</source>
        <translation>Make recovery files when splitting</translation>
    </message>
    <message>
        <source>修復資料佔分割檔案大小的百分比</source>
        <translation>Recovery data as a percentage of the pieces&apos; size</translation>
    </message>
    <message>
        <source>分割時製作SHA-256清單</source>
        <translation>Make a SHA-256 list when splitting</translation>
    </message>
    <message>
        <source>請指定要輸出的目錄位置</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>KPX檔儲存位置</source>
        <translation>KPX file</translation>
    </message>
    <message>
        <source>以現在的目錄為優先</source>
        <translation>Prefer the current folder</translation>
    </message>
    <message>
        <source>分割方法</source>
        <translation>Split by</translation>
    </message>
    <message>
        <source>指定大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>指定個數</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>分割大小</source>
        <translation>Piece size</translation>
    </message>
    <message>
        <source>～</source>
        <translation>to</translation>
    </message>
    <message>
        <source>分割檔名</source>
        <translation>Piece name</translation>
    </message>
    <message>
        <source>跟KPX檔名同步</source>
        <translation>Same as the KPX file</translation>
    </message>
    <message>
        <source>固定副檔名</source>
        <translation>Fixed extension</translation>
    </message>
    <message>
        <source>從副檔名清單隨機選擇</source>
        <translation>Random from the list</translation>
    </message>
    <message>
        <source>命名方法</source>
        <translation>Naming</translation>
    </message>
    <message>
        <source>隨機</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>資料加工</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>簡單分割</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>PLOVA分割</source>
        <translation>Scrambled</translation>
    </message>
    <message>
        <source>輸出CRC檔</source>
        <translation>Write a CRC list</translation>
    </message>
    <message>
        <source>輸出HTML檔力</source>
        <translation>Write HTML pages</translation>
    </message>
    <message>
        <source>自動分配到子目錄去</source>
        <translation>Divide into subfolders</translation>
    </message>
    <message>
        <source>分配方法</source>
        <translation>Divide by</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>分割數</source>
        <translation>Pieces</translation>
    </message>
    <message>
        <source>命名格式</source>
        <translation>Folder names</translation>
    </message>
    <message>
        <source>從0開始一位數</source>
        <translation>From 0, one digit</translation>
    </message>
    <message>
        <source>從0開始兩位數</source>
        <translation>From 0, two digits</translation>
    </message>
    <message>
        <source>從0開始三位數</source>
        <translation>From 0, three digits</translation>
    </message>
    <message>
        <source>從1開始一位數</source>
        <translation>From 1, one digit</translation>
    </message>
    <message>
        <source>從1開始兩位數</source>
        <translation>From 1, two digits</translation>
    </message>
    <message>
        <source>從1開始三位數</source>
        <translation>From 1, three digits</translation>
    </message>
    <message>
        <source>個</source>
        <translation>pieces</translation>
    </message>
    <message>
        <source>分割數目</source>
        <translation>Pieces</translation>
    </message>
    <message>
        <source>語言（下次啟動時生效）</source>
        <translation>Language (from the next start)</translation>
    </message>
    <message>
        <source>跟隨系統</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>繁體中文</source>
        <translation>Traditional Chinese</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>顯示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>顯示或隱藏密碼</source>
        <translation>Show or hide the password</translation>
    </message>
    <message>
        <source>已經輸出：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>開啟資料夾</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>在檔案管理員開啟輸出的資料夾</source>
        <translation>Open the output folder in the file manager</translation>
    </message>
    <message>
        <source>只製作KPX檔案，不寫出分割檔案</source>
        <translation>Write only the KPX file, no pieces</translation>
    </message>
    <message>
        <source>資料夾無法開啟</source>
        <translation>Cannot open the folder</translation>
    </message>
    <message>
        <source>%1無法開啟</source>
        <translation>%1: cannot open</translation>
    </message>
    <message>
        <source>%1 (%2)

GNU General Public License 第3版或更新的版本

使用的程式庫：
Qt %3
libsodium %4
par2cmdline（修復資料）</source>
        <translation>%1 (%2)

GNU General Public License version 3 or later

Libraries used:
Qt %3
libsodium %4
par2cmdline (recovery files)</translation>
    </message>
    <message>
        <source>關於PLOVA</source>
        <translation>About PLOVA</translation>
    </message>
    <message>
        <source>加入圖片...</source>
        <translation>Add pictures…</translation>
    </message>
    <message>
        <source>選擇要加入清單的圖片檔案</source>
        <translation>Choose pictures to add to the list</translation>
    </message>
    <message>
        <source>請選擇圖片檔案</source>
        <translation>Choose picture files</translation>
    </message>
    <message>
        <source>圖片 (*.jpg,*.png,*.gif)|*.jpg;*.jpeg;*.png;*.gif|全部  (*.*)|*.*</source>
        <translation>Pictures (*.jpg,*.png,*.gif)|*.jpg;*.jpeg;*.png;*.gif|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>關於</source>
        <translation>About</translation>
    </message>
    <message>
        <source>檔案以1 MiB為單位分段寫入</source>
        <translation>Write files in chunks of 1 MiB</translation>
    </message>
    <message>
        <source>視窗總是顯示在其他視窗的前面</source>
        <translation>Keep the window above other windows</translation>
    </message>
    <message>
        <source>復原的檔案使用原始檔案的屬性與時間</source>
        <translation>Give the restored file the source&apos;s attributes and time</translation>
    </message>
    <message>
        <source>另外寫出列出每個分割檔案CRC的清單</source>
        <translation>Also write a list of every piece&apos;s CRC</translation>
    </message>
    <message>
        <source>在分割檔案的資料夾寫出連結到每個分割檔案的網頁</source>
        <translation>Write web pages linking to every piece in the pieces&apos; folder</translation>
    </message>
    <message>
        <source>結束</source>
        <comment>closes the plugin editor</comment>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>plova::Ui</name>
    <message>
        <source>找不到其他使用者無法取用的資料夾，PLOVA無法啟動</source>
        <translation>PLOVA cannot start: there is no folder for its lock that other users cannot reach</translation>
    </message>
</context>
</TS>
